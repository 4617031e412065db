/*
 * Writes bytes and numbers in upper-case hexadecimal from one shared digit table.
 */
#include "engine/core/hex.hpp"

namespace qelva::core {

namespace {
constexpr char digits[] = "0123456789ABCDEF";
}

std::string hex_text(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Two digits and a space per byte, one space fewer in all.
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
    return out;
}

std::string hex_digits(std::uint32_t value, int width) {
    std::string out;
    // A do-while, so that zero still gives one digit, "0".
    do {
        out.insert(out.begin(), digits[value & 0x0F]);
        value >>= 4;
    } while (value != 0);
    // The width only pads: hex_digits(0x12345, 4) stays "12345".
    if (static_cast<int>(out.size()) < width) out.insert(0, static_cast<std::size_t>(width) - out.size(), '0');
    return out;
}

}  // namespace qelva::core
