#pragma once
// The engine's codec work as the benchmarks time it, in one place so that the
// native benchmark and its WebAssembly twin run the very same code: loading
// the built-in descriptions into models, and decoding and encoding every
// block of every built-in device from the images its capture recorded.
//
// Decoding is the block's decode with secrets revealed (every field is
// decoded). Encoding writes the text form of each field's recorded value back
// through the field encoder, then the block's CRC where it has one: the work
// a write plan does for a block whose every field was edited.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::bench {

// Parses and checks the built-in description files into fresh models, as the
// catalogue does on first use. False if one did not load.
bool load_catalogue();

// The built-in devices with the capture file (of docs/captures/) each
// block's image is taken from.
struct DeviceCapture {
    std::string_view device;
    std::string_view capture;
};
inline constexpr DeviceCapture device_captures[] = {
    {"ve3114", "ve3114.txt"},
    {"ra9202", "ra9202-1ch.txt"},
    {"rozOviz", "rozoviz-password.txt"},
};

class Blocks {
public:
    // `captures` holds the texts of the files of device_captures, in order.
    // Fails when a capture does not parse, lacks a block's image or holds a
    // value the encoder refuses.
    static std::expected<Blocks, std::string> from_captures(std::span<const std::string_view> captures);

    std::size_t size() const { return blocks_.size(); }
    // "{device}/{block}"
    const std::string& name(std::size_t i) const { return blocks_[i].name; }

    // One decode of block i; the number of fields decoded (0 on failure).
    std::size_t decode(std::size_t i) const;
    // One encode of block i into a scratch image; false on failure.
    bool encode(std::size_t i);

private:
    struct Entry {
        std::string name;
        const devices::PrBlock* pr = nullptr;
        const devices::ModbusBlock* modbus = nullptr;
        std::vector<std::uint8_t> bytes;        // PR image
        std::vector<std::uint16_t> registers;  // Modbus image
        std::vector<std::pair<std::size_t, std::string>> texts;  // field index, encoder text
        std::vector<std::uint8_t> scratch_bytes;
        std::vector<std::uint16_t> scratch_registers;
    };
    std::vector<Entry> blocks_;
};

}  // namespace qelva::bench
