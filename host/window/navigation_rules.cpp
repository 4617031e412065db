#include "host/window/navigation_rules.hpp"

#include <string>

namespace qelva::host {
namespace {

// Case matters not for scheme and host; lower-casing the whole address would
// also fold the path, which is only compared as a prefix after the origin.
bool starts_with_origin(std::string_view address, std::string_view origin) {
    if (address.size() <= origin.size() || address[origin.size()] != '/') return false;
    for (std::size_t i = 0; i < origin.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(address[i]) != lower(origin[i])) return false;
    }
    return true;
}

}  // namespace

bool navigation_allowed(std::string_view address, std::string_view origin) {
    if (origin.empty()) return false;
    if (address == "about:blank") return true;
    if (address.starts_with("blob:")) address.remove_prefix(5);
    return starts_with_origin(address, origin);
}

std::optional<std::string> path_under_origin(std::string_view address, std::string_view origin) {
    if (origin.empty() || !starts_with_origin(address, origin)) return std::nullopt;
    auto path = address.substr(origin.size());
    return std::string(path.substr(0, path.find_first_of("?#")));
}

}  // namespace qelva::host
