/*
 * Answers a request path from the content table: the path is percent-decoded, up to three
 * candidate names are looked up in turn, and a missing path without an extension falls back to
 * "/index.html". Every answer is built by answer(), which sets the media type from the matched
 * name and attaches the content security policy and nosniff headers. The body is a span into the
 * content table or into static text, never a copy, and header_block flattens the headers into the
 * CRLF form WebView2 takes.
 */
#include "host/window/serve.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace qelva::host {
namespace {

// Static, so the 404 body's span stays valid after the Response is returned.
constexpr std::string_view not_found_text = "not found\n";

struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

// The module's engine must be application/wasm: streaming compilation
// refuses anything else.
constexpr std::array<TypeByExtension, 22> types{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"wasm", "application/wasm"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"txt", "text/plain; charset=utf-8"},
    {"xml", "application/xml"},
}};

std::string_view last_segment(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "app.js" has an extension, ".hidden" and "settings" do not.
std::optional<std::string_view> extension_of(std::string_view path) {
    auto segment = last_segment(path);
    auto dot = segment.rfind('.');
    // A trailing dot still counts as an extension: "/notes." has the empty extension, so a missing
    // "/notes." answers 404 rather than the page.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return segment.substr(dot + 1);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // An escape needs two characters after '%', so "%2" at the end fails. "%2F" becomes a
            // real '/', so "/a%2Fb" is looked up as "/a/b".
            if (i + 2 >= in.size()) return std::nullopt;
            int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        // A NUL, literal or escaped as "%00", rejects the whole path.
        if (c == '\0') return std::nullopt;
        out += c;
    }
    return out;
}

Response answer(int status, std::string reason, std::string_view type, std::span<const std::uint8_t> body) {
    Response r;
    r.status = status;
    r.reason = std::move(reason);
    r.content_type = std::string(type);
    r.headers = {
        {"Content-Type", r.content_type},
        {"Content-Security-Policy", std::string(content_security_policy)},
        {"X-Content-Type-Options", "nosniff"},
    };
    r.body = body;
    return r;
}

Response not_found() {
    auto text = std::span(reinterpret_cast<const std::uint8_t*>(not_found_text.data()), not_found_text.size());
    return answer(404, "Not Found", "text/plain; charset=utf-8", text);
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
    auto ext = extension_of(path);
    if (!ext) return "application/octet-stream";
    std::string lower(*ext);
    // Only the extension is folded to lower case: "/APP.JS" gives text/javascript.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& t : types)
        if (t.extension == lower) return t.type;
    return "application/octet-stream";
}

Response resolve(const ContentTable& content, std::string_view raw_path) {
    auto decoded = percent_decode(raw_path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return not_found();
    const std::string& path = *decoded;

    std::string base = path;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // Tried in order: "/settings" looks up "/settings", then "/settings.html", then
    // "/settings/index.html". "/docs/" skips the ".html" form and tries "/docs/" then
    // "/docs/index.html"; "/" tries "/" then "/index.html".
    std::vector<std::string> candidates{path};
    if (path.back() != '/') candidates.push_back(path + ".html");
    candidates.push_back(base == "/" ? "/index.html" : base + "/index.html");

    for (const auto& candidate : candidates) {
        // The type follows the matched name, so "/settings" found as "/settings.html" is served as
        // HTML.
        if (const auto* bytes = content.find(candidate))
            return answer(200, "OK", content_type_for(candidate), *bytes);
    }
    if (extension_of(path)) return not_found();
    const auto* page = content.find("/index.html");
    if (!page) return not_found();
    Response r = answer(200, "OK", content_type_for("/index.html"), *page);
    r.fallback = true;
    return r;
}

std::string header_block(const Response& response) {
    std::string block;
    // Headers come out in the order answer() set them, joined by CRLF with no trailing line break.
    for (const auto& [name, value] : response.headers) {
        if (!block.empty()) block += "\r\n";
        block += name + ": " + value;
    }
    return block;
}

}  // namespace qelva::host
