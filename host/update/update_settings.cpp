#include "host/update/update_settings.hpp"

#include <memory>

#include <curl/curl.h>

#include "build_settings.hpp"
#include "qelva_version.hpp"

namespace qelva::host {

UpdateSettings build_update_settings() {
    UpdateSettings s;
    s.current_version = qelva::build::version;
    s.download_page = build::update_download_page;
    s.public_key = build::update_public_key;
    std::string_view mode = build::update_install_mode;
    // Any text other than "quiet" or "basicUi", including an empty one, gives passive.
    s.install_mode = mode == "quiet" ? InstallMode::quiet : mode == "basicUi" ? InstallMode::basic_ui : InstallMode::passive;
    s.installer_kind = build::update_installer_kind;
    s.ca_file = build::update_ca_file;
    return s;
}

std::expected<std::string, std::string> manifest_address(std::string_view download_page) {
    // The deleter frees the URL handle on every early return below.
    struct UrlDeleter {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    const std::unexpected<std::string> bad("the download page address '" + std::string(download_page) +
                                           "' is not an address");
    // Every failure, from allocation to parsing to resolving, yields the same message naming the
    // page.
    if (!url) return bad;
    std::string page(download_page);
    if (curl_url_set(url.get(), CURLUPART_URL, page.c_str(), 0) != CURLUE_OK) return bad;
    // Setting a relative address resolves it against the one already held.
    if (curl_url_set(url.get(), CURLUPART_URL, "latest.json", 0) != CURLUE_OK) return bad;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return bad;
    // The text is copied before curl_free, because it belongs to libcurl and must be released
    // through it.
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace qelva::host
