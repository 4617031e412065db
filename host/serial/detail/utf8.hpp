#pragma once
// Texts from the system (USB descriptors, device names) are not promised to be
// UTF-8, but JSON output must be; invalid sequences become U+FFFD.
#include <string>
#include <string_view>

namespace qelva::serial::detail {

std::string valid_utf8(std::string_view text);

}  // namespace qelva::serial::detail
