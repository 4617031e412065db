/*
 * Tests resolve, which answers a request path from a ContentTable. It tries the file itself, then
 * the path with ".html", then with "/index.html". Missing paths like "/nonexistent" get the page
 * "/index.html" marked as fallback, while ones like "/favicon.ico" or under /assets get a 404, as
 * do paths that do not decode. Every answer carries the content type, policy and nosniff headers,
 * and the policy text is checked directive by directive.
 */
#include "host/window/serve.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qelva::host {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string text(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

// Returns the first header whose name matches exactly, or "(none)", which then shows in the
// failure message when the header is absent.
std::string header(const Response& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "(none)";
}

// "/a b.txt" is stored with a real space, so a percent-escaped request must be decoded to find it.
// "/help.html" and "/guide/index.html" serve the suffix steps.
ContentTable sample() {
    ContentTable t;
    t.add("/index.html", bytes("<!doctype html>page"));
    t.add("/assets/app-1a2b.js", bytes("console.log('app')"));
    t.add("/assets/app-1a2b.css", bytes("body{}"));
    t.add("/assets/engine-9f.wasm", bytes(std::string_view("\0asm", 4)));
    t.add("/assets/noto-sans-latin-400-normal.woff2", bytes("wOF2"));
    t.add("/assets/noto-sans-latin-400-normal.woff", bytes("wOFF"));
    t.add("/icon.svg", bytes("<svg/>"));
    t.add("/icon-192.png", bytes("PNG"));
    t.add("/manifest.webmanifest", bytes("{}"));
    t.add("/_headers", bytes("/*"));
    t.add("/help.html", bytes("help page"));
    t.add("/guide/index.html", bytes("guide page"));
    t.add("/a b.txt", bytes("spaced"));
    return t;
}

struct Case {
    std::string_view path;
    int status;
    std::string_view type;
    std::string_view body;
    // True when the page was served in place of a missing path.
    bool fallback;
};

TEST(ResolveTest, PathsAnswerWithTheirFileTypeOrFallBackByTheRules) {
    // "/" is answered by "/index.html", and a name with no listed type gets
    // application/octet-stream, as "/_headers" shows.
    const Case cases[] = {
        {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>page", false},
        {"/", 200, "text/html; charset=utf-8", "<!doctype html>page", false},
        {"/assets/app-1a2b.js", 200, "text/javascript; charset=utf-8", "console.log('app')", false},
        {"/assets/app-1a2b.css", 200, "text/css; charset=utf-8", "body{}", false},
        {"/assets/engine-9f.wasm", 200, "application/wasm", std::string_view("\0asm", 4), false},
        {"/assets/noto-sans-latin-400-normal.woff2", 200, "font/woff2", "wOF2", false},
        {"/assets/noto-sans-latin-400-normal.woff", 200, "font/woff", "wOFF", false},
        {"/icon.svg", 200, "image/svg+xml", "<svg/>", false},
        {"/icon-192.png", 200, "image/png", "PNG", false},
        {"/manifest.webmanifest", 200, "application/manifest+json", "{}", false},
        {"/_headers", 200, "application/octet-stream", "/*", false},
        {"/a%20b.txt", 200, "text/plain; charset=utf-8", "spaced", false},
        // the ".html" and "/index.html" steps
        {"/help", 200, "text/html; charset=utf-8", "help page", false},
        {"/guide", 200, "text/html; charset=utf-8", "guide page", false},
        {"/guide/", 200, "text/html; charset=utf-8", "guide page", false},
        // a missing page path gets the page
        {"/nonexistent", 200, "text/html; charset=utf-8", "<!doctype html>page", true},
        {"/device/ve3114/config", 200, "text/html; charset=utf-8", "<!doctype html>page", true},
        // a missing file answers 404 instead of the page in its place
        {"/assets/app-0000.js", 404, "text/plain; charset=utf-8", "not found\n", false},
        {"/assets/engine.wasm", 404, "text/plain; charset=utf-8", "not found\n", false},
        {"/favicon.ico", 404, "text/plain; charset=utf-8", "not found\n", false},
        // requests that do not decode
        {"/bad%zz", 404, "text/plain; charset=utf-8", "not found\n", false},
        {"/nul%00.js", 404, "text/plain; charset=utf-8", "not found\n", false},
        {"/trailing%2", 404, "text/plain; charset=utf-8", "not found\n", false},
        {"", 404, "text/plain; charset=utf-8", "not found\n", false},
    };
    const auto table = sample();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        auto r = resolve(table, c.path);
        EXPECT_EQ(r.status, c.status);
        // The reason phrase follows the status: "OK" for 200 and "Not Found" for 404. The content
        // type appears both as a field and as a header.
        EXPECT_EQ(r.reason, c.status == 200 ? "OK" : "Not Found");
        EXPECT_EQ(r.content_type, c.type);
        EXPECT_EQ(header(r, "Content-Type"), c.type);
        EXPECT_EQ(text(r.body), c.body);
        EXPECT_EQ(r.fallback, c.fallback);
    }
}

TEST(ResolveTest, EveryAnswerCarriesThePolicyAndForbidsSniffing) {
    const auto table = sample();
    // The set covers a file, the root, a fallback, a missing asset and an undecodable path, so
    // 404s carry the headers too.
    for (std::string_view path : {"/", "/assets/app-1a2b.js", "/nonexistent", "/assets/missing.js", "/bad%zz"}) {
        SCOPED_TRACE(std::string(path));
        auto r = resolve(table, path);
        EXPECT_EQ(header(r, "Content-Security-Policy"), content_security_policy);
        EXPECT_EQ(header(r, "X-Content-Type-Options"), "nosniff");
    }
}

TEST(ResolveTest, WebView2GetsThePolicyInItsHeaderBlock) {
    auto r = resolve(sample(), "/assets/app-1a2b.js");
    // Headers are joined by CRLF in their stored order, with no CRLF after the last.
    EXPECT_EQ(header_block(r), "Content-Type: text/javascript; charset=utf-8\r\nContent-Security-Policy: " +
                                   std::string(content_security_policy) + "\r\nX-Content-Type-Options: nosniff");
}

TEST(ResolveTest, WithoutAPageAMissingPathIsNotFound) {
    ContentTable t;
    t.add("/assets/app.js", bytes("x"));
    // With no "/index.html" there is no page to fall back to, so even a page-like path is a 404.
    EXPECT_EQ(resolve(t, "/anything").status, 404);
}

TEST(ContentTypeTest, ExtensionsAreMatchedWithoutRegardToCase) {
    EXPECT_EQ(content_type_for("/ICON.PNG"), "image/png");
    EXPECT_EQ(content_type_for("/Engine.WASM"), "application/wasm");
    // Neither "archive.tar.gz" nor the dot-file "/.hidden" has a listed type, so both get
    // application/octet-stream.
    EXPECT_EQ(content_type_for("/archive.tar.gz"), "application/octet-stream");
    EXPECT_EQ(content_type_for("/.hidden"), "application/octet-stream");
}

// The policy lets the script compile the engine module, and nothing more.
TEST(PolicyTest, ScriptsComeOnlyFromTheProgramAndOnlyWasmMayBeCompiled) {
    std::string policy(content_security_policy);
    // Returns the text from "name " up to the next ';' or the end, or "(missing)" when absent; for
    // default-src it yields "default-src 'self'".
    auto directive = [&](std::string_view name) {
        auto at = policy.find(std::string(name) + " ");
        if (at == std::string::npos) return std::string("(missing)");
        auto end = policy.find(';', at);
        return policy.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    EXPECT_EQ(directive("default-src"), "default-src 'self'");
    EXPECT_EQ(directive("script-src"), "script-src 'self' 'wasm-unsafe-eval'");
    EXPECT_EQ(directive("style-src"), "style-src 'self' 'unsafe-inline'");
    EXPECT_EQ(directive("img-src"), "img-src 'self' data:");
    EXPECT_EQ(directive("font-src"), "font-src 'self'");
    EXPECT_EQ(directive("connect-src"), "connect-src 'self'");
    EXPECT_EQ(directive("base-uri"), "base-uri 'none'");
    EXPECT_EQ(directive("form-action"), "form-action 'none'");
}

}  // namespace
}  // namespace qelva::host
