#pragma once
// How the window answers a request for embedded content. Pure: a request path
// goes in, status, headers and body come out, so every rule is tested without
// a display.
//
// Rules: the exact path; then the path with ".html" appended; then the path
// followed by "/index.html". A missing path whose last segment has a file
// extension ("/assets/app.js") answers 404, so a missing script or style
// sheet fails visibly instead of being replaced by the page; any other
// missing path ("/settings") gets the page, as a single-page application
// expects. Every answer, the 404 included, carries the content security
// policy.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/window/content_table.hpp"

namespace qelva::host {

// 'wasm-unsafe-eval' lets the script compile the engine module and nothing
// else: eval and inline scripts stay refused. The command channel is a
// message handler of the web view, not a network origin, so connect-src
// needs nothing beyond 'self'.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'";

struct Response {
    int status = 200;
    std::string reason;        // "OK", "Not Found"
    std::string content_type;  // also listed in headers
    std::vector<std::pair<std::string, std::string>> headers;
    std::span<const std::uint8_t> body;  // points into the content table or static text
    bool fallback = false;               // the page was served for a missing path
};

// The media type by file extension, case-insensitive; text types say UTF-8.
// Unknown extensions are application/octet-stream.
std::string_view content_type_for(std::string_view path);

// `path` is the request URI's path, still percent-encoded, without query or
// fragment. A path that does not decode (bad escape, NUL, no leading '/')
// answers 404.
Response resolve(const ContentTable& content, std::string_view path);

// The response's headers as one block of "Name: value" lines joined by CRLF,
// the form WebView2 takes them in.
std::string header_block(const Response& response);

}  // namespace qelva::host
