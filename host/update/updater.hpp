#pragma once
// The updater: asks the download site whether a newer release exists, and
// fetches a release's installer, accepting it only when its minisign
// signature verifies against the key built into the program and its signed
// comment names exactly that release:
//
//   trusted comment: qelva-desktop {version} {platform key}
//   e.g.             qelva-desktop 0.2.0 linux-x86_64
//
// so an older installer, correctly signed once, cannot be passed off as a
// newer release or as another platform's. It keeps no state between calls;
// every check reads the manifest anew.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/update/installer_file.hpp"
#include "host/update/manifest.hpp"
#include "host/update/update_settings.hpp"

namespace qelva::host {

struct AvailableUpdate {
    std::string version;  // as the manifest states it
    std::optional<std::string> notes;
    ReleaseEntry entry;   // this platform's installer
};

// The trusted comment the release's signature must carry.
std::string release_comment(const AvailableUpdate& update);

class Updater {
public:
    explicit Updater(UpdateSettings settings);

    // Null when the manifest's version is not higher than the running one.
    // Fails when the site cannot be reached, the manifest is invalid, or a
    // newer release has no installer for this platform.
    std::expected<std::optional<AvailableUpdate>, std::string> check() const;

    // Streams the release's installer into `file`, hashing it as it arrives,
    // and succeeds only when its signature and signed comment verify. Fails
    // with the download's or the signature's text, or with "the installer is
    // signed for '{comment}', not for '{expected comment}'".
    std::expected<void, std::string> download_verified(const AvailableUpdate& update, InstallerFile& file) const;

private:
    UpdateSettings settings_;
};

}  // namespace qelva::host
