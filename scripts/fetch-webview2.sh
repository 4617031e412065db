#!/usr/bin/env bash
# Brings the WebView2 SDK for the Windows build: restores the NuGet package
# pinned in cmake/webview2/webview2.csproj with the dotnet client, accepts it
# only when the package file's SHA-512 matches both the hash NuGet recorded
# and the copy committed beside the project, and places the two headers and
# the x64 loader in third_party/webview2/ (include/, x64/), where the Windows
# build looks for them. Safe to run again: a placed SDK of the pinned version
# is kept.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
project="$root/cmake/webview2/webview2.csproj"
version="$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$project")"
[[ -n "$version" ]] || { echo "fetch-webview2: no pinned version in $project" >&2; exit 1; }
pinned_hash_file="$root/cmake/webview2/microsoft.web.webview2.$version.nupkg.sha512"
[[ -f "$pinned_hash_file" ]] || { echo "fetch-webview2: no pinned hash $pinned_hash_file" >&2; exit 1; }
dest="$root/third_party/webview2"

if [[ -f "$dest/VERSION" && "$(cat "$dest/VERSION")" == "$version" ]]; then
  exit 0
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Restored in a scratch copy so no obj/ folder lands in the repository.
cp "$project" "$work/"
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet restore "$work/webview2.csproj" --packages "$work/packages" >"$work/restore.log" 2>&1 ||
  { cat "$work/restore.log" >&2; echo "fetch-webview2: dotnet restore failed" >&2; exit 1; }

package="$work/packages/microsoft.web.webview2/$version"
nupkg="$package/microsoft.web.webview2.$version.nupkg"
actual="$(openssl dgst -sha512 -binary "$nupkg" | base64 -w0)"
recorded="$(tr -d '[:space:]' <"$package/microsoft.web.webview2.$version.nupkg.sha512")"
pinned="$(tr -d '[:space:]' <"$pinned_hash_file")"
if [[ "$actual" != "$recorded" || "$actual" != "$pinned" ]]; then
  echo "fetch-webview2: the package's SHA-512 does not match (got $actual, NuGet recorded $recorded, pinned $pinned)" >&2
  exit 1
fi

rm -rf "$dest"
mkdir -p "$dest/include" "$dest/x64"
cp "$package/build/native/include/WebView2.h" "$package/build/native/include/WebView2EnvironmentOptions.h" "$dest/include/"
cp "$package/build/native/x64/WebView2Loader.dll" "$dest/x64/"
cp "$package/LICENSE.txt" "$dest/"
echo "$version" >"$dest/VERSION"
echo "fetch-webview2: WebView2 SDK $version in $dest"
