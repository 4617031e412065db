#!/usr/bin/env bash
# The Windows desktop program and its installer, from the Windows build
# (preset windows): qelva-desktop.exe under Wine, which has no WebView2
# runtime, tells the user so in a message box and ends with exit code 101
# (once headless, once on a virtual display where the box is seen and
# answered); the MSI's tables and files; and the MSI installed and removed
# again by Wine's msiexec. The window itself needs the runtime and is not run
# here.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"

build=build/windows
[[ -f build/bin/qelva_embed_content ]] || cmake --build build --target qelva_embed_content -j2
[[ -f $build/build.ninja ]] || cmake --preset windows >/dev/null
cmake --build $build --target qelva-desktop qelva-msi -j2
version="$(sed -n 's/^project(qelva VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
msi=$build/qelva-desktop-$version-windows-x86_64.msi
bin=$build/bin

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# The Windows build's prefix (cmake/windows/wine.sh makes it); the MSI is
# removed from it again at the end.
export WINEPREFIX="$root/$build/wine" WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml="
[[ -f $WINEPREFIX/system.reg ]] || env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i >/dev/null 2>&1

fail() { echo "FAIL: $*"; exit 1; }

expect_exit_101() {  # <what> <log> <exit status>
  [[ $3 -eq 101 ]] || { cat "$2"; fail "$1: exit status $3, expected 101"; }
}

echo "without the WebView2 runtime the program says so and ends with 101"
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY wine $bin/qelva-desktop.exe >"$tmp/out" 2>&1 || rc=$?
expect_exit_101 "no runtime" "$tmp/out" $rc
grep -q "braucht die Microsoft Edge WebView2 Runtime" "$tmp/out" || { cat "$tmp/out"; fail "no message about the runtime"; }
grep -q "needs the Microsoft Edge WebView2 Runtime" "$tmp/out" || { cat "$tmp/out"; fail "no English message"; }
grep -q "^error while running the desktop app: the WebView2 runtime is missing" "$tmp/out" ||
  { cat "$tmp/out"; fail "no exit message"; }

echo "without its loader beside it the program asks to be installed again"
mkdir "$tmp/alone"
cp $bin/qelva-desktop.exe "$tmp/alone/"
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY wine "$tmp/alone/qelva-desktop.exe" >"$tmp/out" 2>&1 || rc=$?
expect_exit_101 "no loader" "$tmp/out" $rc
grep -q "WebView2Loader.dll" "$tmp/out" || { cat "$tmp/out"; fail "no message about the loader"; }

echo "on a display the message box shows, and the program ends when it is answered"
mkdir -p $build/screenshots
# The runs above left Wine's session without a display; one that is still
# up would take the program in there, where no box can show.
wineserver -w
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wine "$1" >"$2/box.out" 2>&1 & program=$!
  for _ in $(seq 100); do
    box=$(xdotool search --name "^QELVA Konfiguration$" 2>/dev/null | head -1) && [[ -n $box ]] && break
    sleep 0.2
  done
  [[ -n ${box:-} ]] || { echo "no message box appeared"; kill $program; exit 1; }
  sleep 0.5
  import -window root "$3"
  xdotool key --window "$box" Return
  rc=0; wait $program || rc=$?
  exit $rc' _ $bin/qelva-desktop.exe "$tmp" $build/screenshots/desktop-webview2-missing.png >"$tmp/box.log" 2>&1 || rc=$?
expect_exit_101 "message box" "$tmp/box.log" $rc

echo "the MSI: a per-user install with the three files, a shortcut and its version"
table() { msiinfo export "$msi" "$1" | tr -d "\r" | tail -n +4; }
for file in qelva-desktop.exe WebView2Loader.dll qelva.exe; do
  table File | cut -f3 | grep -qx "$file" || fail "$file is not in the MSI"
done
table Directory | grep -qP '^INSTALLDIR\tProgramsFolder\tQELVA Konfiguration$' || fail "install folder"
table Directory | grep -qP '^ProgramsFolder\tLocalAppDataFolder\tPrograms$' || fail "Programs under LocalAppData"
table Shortcut | grep -qP '^QelvaDesktopShortcut\tProgramMenuFolder\tQELVA Konfiguration\t\w+\t\[INSTALLDIR\]qelva-desktop.exe\t' ||
  fail "Start-menu shortcut"
table Property | grep -qP "^ProductVersion\t$version$" || fail "product version"
if table Property | grep -q '^ALLUSERS'; then fail "ALLUSERS makes a machine-wide install"; fi
msiinfo suminfo "$msi" | grep -q '^Template: x64;' || fail "not an x64 package"
# Word count 10: compressed files, no administrator rights needed.
msiinfo suminfo "$msi" | grep -q '^Source: 10 ' || fail "the package asks for administrator rights"
msiextract -C "$tmp/extracted" "$msi" >/dev/null
for file in qelva-desktop.exe WebView2Loader.dll qelva.exe; do
  found="$(find "$tmp/extracted" -name "$file" -print -quit)"
  [[ -n $found ]] && cmp -s "$found" "$bin/$file" || fail "$file in the MSI differs from the build"
done

echo "msiexec installs it passively into the user's Programs folder and removes it again"
programs="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/QELVA Konfiguration"
env -u DISPLAY -u WAYLAND_DISPLAY wine msiexec /i "$(winepath -w "$msi")" /passive >/dev/null 2>&1 || fail "msiexec /i"
for file in qelva-desktop.exe WebView2Loader.dll qelva.exe; do
  cmp -s "$programs/$file" "$bin/$file" || fail "$file was not installed"
done
# Windows lists a per-user install among the user's programs; Wine keeps
# every uninstall entry under HKLM.
for hive in HKCU HKLM; do
  env -u DISPLAY -u WAYLAND_DISPLAY wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null || true
done | tr -d '\r' >"$tmp/uninstall"
grep -qP "DisplayName\s+REG_SZ\s+QELVA Konfiguration$" "$tmp/uninstall" || fail "no uninstall entry"
grep -qP "DisplayVersion\s+REG_SZ\s+$version$" "$tmp/uninstall" || fail "the uninstall entry has another version"
env -u DISPLAY -u WAYLAND_DISPLAY wine msiexec /x "$(winepath -w "$msi")" /passive >/dev/null 2>&1 || fail "msiexec /x"
[[ ! -e "$programs/qelva-desktop.exe" ]] || fail "the program stayed after uninstalling"
wineserver -k 2>/dev/null || true
echo "Windows desktop program and installer: all checks passed"
