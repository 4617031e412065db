#pragma once
// The release manifest ("latest.json" on the download site): which version is
// current and where each platform's installer and its signature are. Reading
// is strict about what the updater relies on (a version, an https address and
// a signature for every installer, a well-formed date) so that a broken
// release fails the check instead of offering an update that cannot install.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/update/version.hpp"

namespace qelva::host {

struct ReleaseEntry {
    std::string url;        // https address of the installer
    std::string signature;  // base64 text of the whole minisign signature file
    // The manifest's key of the entry ("linux-x86_64", "windows-x86_64-nsis");
    // the running platform's for the top-level form. Set by selection.
    std::string platform_key;
};

struct ReleaseManifest {
    std::string version_text;  // as the manifest states it
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // Either per-platform entries, keyed "{os}-{arch}" or "{os}-{arch}-{kind}",
    // or one entry for every platform in the manifest's top level.
    std::map<std::string, ReleaseEntry, std::less<>> platforms;
    std::optional<ReleaseEntry> everywhere;
};

// Fails with "invalid release manifest: {what}".
std::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view text);

// The entry for this platform: the top-level one when the manifest has no
// platforms, else "{target}-{kind}" first when a kind is given, then
// "{target}", then the one entry "{target}-{any kind}" (a release that names
// its installers' kinds serves a build that names none). Fails with
// "the release has no installer for {target}", or, when several kinds are
// left to choose from, "the release has several installers for {target}
// ({key}, {key}…) and this build names no installer kind".
std::expected<ReleaseEntry, std::string> select_release_entry(const ReleaseManifest& manifest,
                                                              std::string_view target,
                                                              std::string_view installer_kind);

// An RFC 3339 date and time with offset, such as 2026-01-31T09:30:00Z or
// 2026-01-31T10:30:00.5+01:00; calendar dates are checked, leap days included.
bool is_date_time(std::string_view text);

}  // namespace qelva::host
