#pragma once
// One HTTPS GET into memory. Only https is spoken, also on redirects; the
// peer's certificate is checked against `ca_file` when given, else against
// the system's store. Failure texts: "could not fetch {url}: {reason}".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace qelva::host::detail {

struct HttpsRequest {
    std::string url;
    std::string ca_file;
    std::size_t max_bytes = 0;  // a longer body fails the request
    long timeout_seconds = 0;   // whole transfer; 0: only the stall limit applies
};

std::expected<std::vector<std::uint8_t>, std::string> https_get(const HttpsRequest& request);

}  // namespace qelva::host::detail
