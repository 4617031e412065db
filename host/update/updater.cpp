#include "host/update/updater.hpp"

#include "host/update/detail/https_get.hpp"
#include "host/update/minisign.hpp"
#include "host/update/platform.hpp"

namespace qelva::host {
namespace {

constexpr std::size_t max_manifest_bytes = 1 << 20;
constexpr std::size_t max_installer_bytes = std::size_t{1} << 30;
constexpr long manifest_timeout_seconds = 60;

}  // namespace

Updater::Updater(UpdateSettings settings) : settings_(std::move(settings)) {}

std::expected<std::optional<AvailableUpdate>, std::string> Updater::check() const {
    auto running = Version::parse(settings_.current_version);
    if (!running) return std::unexpected("the running version '" + settings_.current_version + "' is not a version");
    auto address = manifest_address(settings_.download_page);
    if (!address) return std::unexpected(address.error());
    auto body = detail::https_get({.url = *address,
                                   .ca_file = settings_.ca_file,
                                   .max_bytes = max_manifest_bytes,
                                   .timeout_seconds = manifest_timeout_seconds});
    if (!body) return std::unexpected(body.error());
    auto manifest =
        parse_release_manifest({reinterpret_cast<const char*>(body->data()), body->size()});
    if (!manifest) return std::unexpected(manifest.error());
    if (manifest->version <= *running) return std::nullopt;
    auto entry = select_release_entry(*manifest, platform_target(), settings_.installer_kind);
    if (!entry) return std::unexpected(entry.error());
    return AvailableUpdate{manifest->version_text, manifest->notes, std::move(*entry)};
}

std::expected<std::vector<std::uint8_t>, std::string> Updater::download_verified(
    const AvailableUpdate& update) const {
    // The key is checked before anything is downloaded: without a usable key
    // no installer could ever be accepted.
    if (settings_.public_key.empty()) return std::unexpected(std::string("this build has no update public key"));
    auto key = parse_minisign_public_key(settings_.public_key);
    if (!key) return std::unexpected(key.error());
    auto installer = detail::https_get(
        {.url = update.entry.url, .ca_file = settings_.ca_file, .max_bytes = max_installer_bytes});
    if (!installer) return std::unexpected(installer.error());
    if (auto verified = verify_minisign(*key, update.entry.signature, *installer); !verified)
        return std::unexpected(verified.error());
    return installer;
}

}  // namespace qelva::host
