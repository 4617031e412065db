/*
 * Fetches one HTTPS resource through libcurl. https_fetch checks the scheme, sets up an easy
 * handle that speaks only https with certificate checks, a size limit and a stall limit, and hands
 * each arriving piece to hand_on, which passes it to the caller's sink. hand_on and https_fetch
 * share a Body: hand_on records the status, the byte count and why it refused a piece, and
 * https_fetch reads those after the transfer to choose which failure to report. https_get is
 * https_fetch with a sink that appends into a vector.
 */
#include "host/update/detail/https_get.hpp"

#include <memory>
#include <mutex>
#include <optional>

#include <curl/curl.h>

namespace qelva::host::detail {
namespace {

// State for one transfer, shared by https_fetch and hand_on; when hand_on returns 0 it first sets
// too_large or sink_error (or leaves a non-2xx status), so https_fetch can tell afterwards why
// curl aborted.
struct Body {
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    std::size_t received = 0;
    std::size_t max_bytes = 0;
    bool too_large = false;
    std::optional<std::string> sink_error;
    long status = 0;  // set with the first piece
};

bool success(long status) { return status >= 200 && status <= 299; }

// Returning fewer bytes than were given makes curl abort the transfer.
std::size_t hand_on(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<Body*>(user);
    std::size_t n = size * count;
    // The body of an error answer is the server's page, not the file.
    if (body->status == 0) curl_easy_getinfo(body->curl, CURLINFO_RESPONSE_CODE, &body->status);
    // A non-2xx answer aborts before any byte reaches the sink, so for a 404 the error page is
    // never written into the caller's file, and the kept status lets https_fetch report "the
    // server answered 404".
    if (!success(body->status)) return 0;
    // Checked before counting, so the sink never sees bytes past the limit: with max_bytes 100,
    // received 90 and a 20-byte piece, 110 > 100 fails the transfer and the sink keeps only the
    // first 90 bytes.
    if (body->received + n > body->max_bytes) {
        body->too_large = true;
        return 0;
    }
    body->received += n;
    // A sink error is kept as it stands; https_fetch returns it without the "could not fetch"
    // prefix.
    if (auto taken = (*body->sink)(std::span(reinterpret_cast<const std::uint8_t*>(data), n)); !taken) {
        body->sink_error = taken.error();
        return 0;
    }
    return n;
}

// The whole URL goes through curl's own parser, not a prefix compare, so the parser that later
// fetches is also the one that decides the scheme; a URL it cannot parse counts as not https.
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

std::expected<void, std::string> https_fetch(const HttpsRequest& request, const BodySink& sink) {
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
    body.curl = curl.get();
    body.sink = &sink;
    body.max_bytes = request.max_bytes;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Only https is allowed for the first request and for each redirect, so a redirect to http
    // fails instead of being followed.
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
    // curl refuses a body whose announced length is over the limit before reading it; hand_on's
    // count covers bodies sent without an announced length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    // An empty string makes curl accept every encoding it supports and decode it, so the sink and
    // the byte limit see decoded bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "QELVA-Konfiguration");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, hand_on);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

    CURLcode result = curl_easy_perform(c);
    // Sink error first, then size, then status, then curl's result: a refused piece also makes
    // curl fail with a write error, which would otherwise hide the real reason.
    if (body.sink_error) return std::unexpected(*body.sink_error);
    if (body.too_large || result == CURLE_FILESIZE_EXCEEDED)
        return fail("larger than " + std::to_string(request.max_bytes) + " bytes");
    long status = body.status;
    // If no piece arrived, for example an empty body, the status is read from the handle here; 0
    // means no answer came, and curl's own error text decides the message.
    if (status == 0) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status != 0 && !success(status)) return fail("the server answered " + std::to_string(status));
    if (result != CURLE_OK) return fail(error[0] ? error : curl_easy_strerror(result));
    return {};
}

// Collects the whole body in memory, bounded by request.max_bytes like any sink.
std::expected<std::vector<std::uint8_t>, std::string> https_get(const HttpsRequest& request) {
    std::vector<std::uint8_t> bytes;
    auto fetched = https_fetch(request, [&](std::span<const std::uint8_t> piece) -> std::expected<void, std::string> {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return {};
    });
    if (!fetched) return std::unexpected(fetched.error());
    return bytes;
}

}  // namespace qelva::host::detail
