#pragma once
// What the updater is told when the program is built: the running version,
// the download site, the key that signs the releases and how installers run.
// `build_update_settings()` returns this build's values (the QELVA_UPDATE_*
// CMake cache variables); tests make their own.
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace qelva::host {

// How the installer runs: with a progress window and no questions (passive),
// with its full dialogs (basicUi), or without any window (quiet).
enum class InstallMode { passive, basic_ui, quiet };

struct UpdateSettings {
    std::string current_version;  // the running program's version, e.g. "0.1.2"
    std::string download_page;    // https address; the manifest is "latest.json" beside it
    std::string public_key;       // base64 text of a minisign public key file; empty: every copy is portable
    InstallMode install_mode = InstallMode::passive;
    std::string installer_kind;   // tried first as "{os}-{arch}-{kind}" in the manifest; may be empty
    std::string ca_file;          // certificate authorities for the site; empty: the system's
    // The longest an installer's download may take in all (a stalled one
    // gives up sooner: under one byte a second for a minute).
    std::chrono::seconds installer_time_limit{30 * 60};
};

UpdateSettings build_update_settings();

// The release manifest's address: "latest.json" resolved against the download
// page, which replaces the page's last path segment and drops its query.
std::expected<std::string, std::string> manifest_address(std::string_view download_page);

}  // namespace qelva::host
