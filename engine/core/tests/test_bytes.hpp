#pragma once
// Hex text to bytes for the telegram tables: "01 11 60" -> {0x01, 0x11, 0x60}.
#include <cstdint>
#include <sstream>
#include <string_view>
#include <vector>

namespace qelva::test {

inline std::vector<std::uint8_t> bytes(std::string_view hex) {
    std::vector<std::uint8_t> out;
    std::istringstream in{std::string(hex)};
    unsigned value = 0;
    while (in >> std::hex >> value) out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

}  // namespace qelva::test
