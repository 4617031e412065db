#pragma once
// One HTTPS GET, into memory or handed on piece by piece as it arrives. Only
// https is spoken, also on redirects; the peer's certificate is checked
// against `ca_file` when given, else against the system's store. A transfer
// that stalls (under one byte a second for a minute) or outlasts its time
// limit gives up. Failure texts: "could not fetch {url}: {reason}".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qelva::host::detail {

struct HttpsRequest {
    std::string url;
    std::string ca_file;
    std::size_t max_bytes = 0;  // a longer body fails the request
    long timeout_seconds = 0;   // whole transfer; 0: only the stall limit applies
};

// Takes the next piece of the body; an error ends the transfer and is its
// result as it stands.
using BodySink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t> piece)>;

std::expected<void, std::string> https_fetch(const HttpsRequest& request, const BodySink& sink);

std::expected<std::vector<std::uint8_t>, std::string> https_get(const HttpsRequest& request);

}  // namespace qelva::host::detail
