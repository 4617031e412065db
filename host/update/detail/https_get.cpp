#include "host/update/detail/https_get.hpp"

#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace qelva::host::detail {
namespace {

struct Body {
    std::vector<std::uint8_t> bytes;
    std::size_t max_bytes = 0;
    bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    std::size_t n = size * count;
    if (body->bytes.size() + n > body->max_bytes) {
        body->too_large = true;
        return 0;  // makes curl abort the transfer
    }
    body->bytes.insert(body->bytes.end(), data, data + n);
    return n;
}

bool is_https(const std::string& url) {
    struct UrlDeleter {
        void operator()(CURLU* u) const { curl_url_cleanup(u); }
    };
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    char* scheme = nullptr;
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK ||
        curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return false;
    bool https = std::string_view(scheme) == "https";  // curl gives the scheme in lower case
    curl_free(scheme);
    return https;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> https_get(const HttpsRequest& request) {
    auto fail = [&](std::string_view reason) {
        return std::unexpected("could not fetch " + request.url + ": " + std::string(reason));
    };
    if (!is_https(request.url)) return fail("not an https address");

    // curl's global set-up is not safe to race with other threads' first use.
    static std::once_flag global;
    std::call_once(global, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    struct EasyDeleter {
        void operator()(CURL* c) const { curl_easy_cleanup(c); }
    };
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return fail("the transfer library cannot start");

    Body body;
    body.max_bytes = request.max_bytes;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // commands run on worker threads
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled transfer (under 1 byte/s for a minute) gives up.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    if (request.timeout_seconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, request.timeout_seconds);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "QELVA-Konfiguration");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    CURLcode result = curl_easy_perform(c);
    if (body.too_large || result == CURLE_FILESIZE_EXCEEDED)
        return fail("larger than " + std::to_string(request.max_bytes) + " bytes");
    if (result != CURLE_OK) return fail(error[0] ? error : curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return fail("the server answered " + std::to_string(status));
    return std::move(body.bytes);
}

}  // namespace qelva::host::detail
