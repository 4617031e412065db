/*
 * Performs the two network steps of an update. check parses the running version and fetches the
 * manifest beside the download page under a size and time cap. It reports nothing unless the
 * manifest's version is strictly newer; only then does it pick this platform's entry.
 * download_verified streams that entry's installer into the caller's file while feeding every
 * piece to a minisign check. It then finishes the check and requires the signed comment to name
 * exactly this release's version and platform key. The AvailableUpdate that download_verified
 * consumes comes from check.
 */
#include "host/update/updater.hpp"

#include "host/update/detail/https_get.hpp"
#include "host/update/minisign.hpp"
#include "host/update/platform.hpp"

namespace qelva::host {
namespace {

// The manifest is capped at 1 MiB and installers at 1 GiB; the fetch helpers receive these as
// max_bytes.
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
    // An equal version also returns nothing, so reinstalling the running version is never offered,
    // and a manifest older than the running program is silent.
    if (manifest->version <= *running) return std::nullopt;
    // Entry selection happens only once the release is newer, so a newer release without an
    // installer for this platform surfaces as an error rather than as "no update".
    auto entry = select_release_entry(*manifest, platform_target(), settings_.installer_kind);
    if (!entry) return std::unexpected(entry.error());
    return AvailableUpdate{manifest->version_text, manifest->notes, std::move(*entry)};
}

std::string release_comment(const AvailableUpdate& update) {
    // For version "0.2.0" and key "windows-x86_64-msi" this gives "qelva-desktop 0.2.0
    // windows-x86_64-msi". Comparing it against the signed comment refuses a correctly signed
    // installer made for another release or platform.
    return "qelva-desktop " + update.version + " " + update.entry.platform_key;
}

std::expected<void, std::string> Updater::download_verified(const AvailableUpdate& update, InstallerFile& file) const {
    // The key and the signature are read before anything is downloaded:
    // without them no installer could ever be accepted.
    if (settings_.public_key.empty()) return std::unexpected(std::string("this build has no update public key"));
    auto key = parse_minisign_public_key(settings_.public_key);
    if (!key) return std::unexpected(key.error());
    auto check = MinisignCheck::start(*key, update.entry.signature);
    if (!check) return std::unexpected(check.error());

    auto fetched = detail::https_fetch({.url = update.entry.url,
                                        .ca_file = settings_.ca_file,
                                        .max_bytes = max_installer_bytes,
                                        .timeout_seconds = static_cast<long>(settings_.installer_time_limit.count())},
                                       [&](std::span<const std::uint8_t> piece) {
                                           // Every downloaded piece goes to the signature check
                                           // and to the file in the same order. The file's write
                                           // result is handed back to the fetch.
                                           check->add(piece);
                                           return file.write(piece);
                                       });
    if (!fetched) return std::unexpected(fetched.error());
    std::span<const std::uint8_t> whole;
    // When the check cannot finish from the streamed pieces alone, the written file is read back
    // and passed whole. Otherwise finish receives an empty span.
    if (check->needs_whole_file()) {
        auto contents = file.contents();
        if (!contents) return std::unexpected(contents.error());
        whole = *contents;
    }
    auto comment = check->finish(whole);
    if (!comment) return std::unexpected(comment.error());
    if (const std::string expected = release_comment(update); *comment != expected)
        return std::unexpected("the installer is signed for '" + *comment + "', not for '" + expected + "'");
    return {};
}

}  // namespace qelva::host
