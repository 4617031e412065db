#pragma once
// The updater: asks the download site whether a newer release exists, and
// fetches a release's installer, accepting it only when its minisign
// signature verifies against the key built into the program. It keeps no
// state between calls; every check reads the manifest anew.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/update/manifest.hpp"
#include "host/update/update_settings.hpp"

namespace qelva::host {

struct AvailableUpdate {
    std::string version;  // as the manifest states it
    std::optional<std::string> notes;
    ReleaseEntry entry;   // this platform's installer
};

class Updater {
public:
    explicit Updater(UpdateSettings settings);

    // Null when the manifest's version is not higher than the running one.
    // Fails when the site cannot be reached, the manifest is invalid, or a
    // newer release has no installer for this platform.
    std::expected<std::optional<AvailableUpdate>, std::string> check() const;

    // The installer's bytes, returned only after its signature verified.
    std::expected<std::vector<std::uint8_t>, std::string> download_verified(const AvailableUpdate& update) const;

private:
    UpdateSettings settings_;
};

}  // namespace qelva::host
