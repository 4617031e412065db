#pragma once
// Windows speaks UTF-16; the rest of the program UTF-8.
#include <string>
#include <string_view>

namespace qelva::serial::detail {

// Unpaired surrogates become U+FFFD, as valid_utf8 does for bad bytes.
std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);

}  // namespace qelva::serial::detail
