#pragma once
// Drives every codec operation of a loaded description with images derived
// from the fuzzer's input, so that descriptions the loader accepts are also
// ones the codec can work with.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/device.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices::fuzz {

// Input bytes taken one by one, then zeros.
class Source {
public:
    explicit Source(std::span<const std::uint8_t> data) : data_(data) {}
    std::uint8_t byte() { return pos_ < data_.size() ? data_[pos_++] : 0; }
    std::string text(std::size_t max) {
        std::string out;
        const std::size_t n = byte() % (max + 1);
        for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(byte());
        return out;
    }
    std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// Texts the encoders see in practice, and some they must refuse.
inline std::string value_text(Source& in) {
    static const char* const texts[] = {"0", "1", "-1", "+12", "true", "false", "65535", "65536", "-2147483648",
                                        "4.5", "1e3", "inf", "nan", "", "00", "00 00", "AB CD", "TAGNO", "temp",
                                        "0x12", " 1", "3.0005", "1e400", "-0"};
    const std::uint8_t pick = in.byte();
    if (pick < sizeof texts / sizeof texts[0]) return texts[pick];
    return in.text(16);
}

inline void exercise(const PrBlock& block, Source& in) {
    // Descriptions bound block lengths by their 21-bit addresses; keep the
    // images small enough for a fuzzer's pace.
    if (block.length > 4096) return;
    std::vector<std::uint8_t> image(block.length);
    for (auto& b : image) b = in.byte();
    (void)block.decode(image, in.byte() & 1);
    for (const auto& f : block.fields) {
        const auto readout = block.decode(image, true);
        (void)to_json(readout->get(f.id)->value).dump();
        (void)block.set(image, f.id, value_text(in));
    }
    (void)block.apply_defaults(image);
    (void)block.update_crc(image);
    if (block.write && block.write->length <= 8192) {
        std::vector<std::uint8_t> region(block.write->length, in.byte());
        (void)block.write_requests(region, image);
    }
}

inline void exercise(const ModbusBlock& block, std::uint8_t slave, Source& in) {
    std::vector<std::uint16_t> image(block.count);
    for (auto& r : image) r = static_cast<std::uint16_t>(in.byte() << 8 | in.byte());
    const auto before = image;
    (void)block.decode(image, in.byte() & 1);
    for (const auto& f : block.fields) {
        const auto readout = block.decode(image, true);
        (void)to_json(readout->get(f.id)->value).dump();
        (void)block.set(image, f.id, value_text(in));
        (void)block.put(image, f, value_text(in));
    }
    (void)block.apply_defaults(image);
    (void)block.write_requests(slave, before, image);
    (void)block.read_request(slave);
}

}  // namespace qelva::devices::fuzz
