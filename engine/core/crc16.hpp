#pragma once
// CRC-16 with the parameters of Modbus RTU: reflected polynomial 0xA001
// (0x8005), initial value 0xFFFF, no final XOR. Both device families use it;
// only the byte order in which a telegram carries it differs (Modbus low byte
// first, PR high byte first), so that order is left to the codecs.
#include <array>
#include <cstdint>
#include <span>

namespace qelva::core {

namespace detail {
constexpr std::array<std::uint16_t, 256> make_crc16_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
        table[i] = crc;
    }
    return table;
}
inline constexpr auto crc16_table = make_crc16_table();
}  // namespace detail

constexpr std::uint16_t crc16(std::span<const std::uint8_t> bytes) noexcept {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : bytes) {
        crc = static_cast<std::uint16_t>((crc >> 8) ^ detail::crc16_table[(crc ^ b) & 0xFFu]);
    }
    return crc;
}

}  // namespace qelva::core
