/*
 * Learns a byte memory keyed by location and 21-bit address from captured PR reads, then answers
 * request telegrams from it. from_exchanges keeps only nine-byte read requests whose answer is
 * exactly length plus nine bytes long. handle strips leading 0xFF bytes, checks the 0x01 first
 * byte and the big-endian CRC, then takes one of two paths: it stores a write's data and echoes
 * its seven header bytes, or it serves a read through load. Learned reads and later writes share
 * memory_, so a written byte is read back like any captured one.
 */
#include "engine/sim/pr_sim.hpp"

#include "engine/core/crc16.hpp"

namespace qelva::sim {

namespace {

constexpr std::uint8_t read_function = 0x11;
constexpr std::uint8_t write_function = 0x81;

// Drops every leading 0xFF byte; a telegram made only of 0xFF bytes leaves an empty span, which
// callers then refuse by size.
std::span<const std::uint8_t> without_wakeup(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && bytes.front() == 0xFF) bytes = bytes.subspan(1);
    return bytes;
}

struct Target {
    std::uint8_t location;
    std::uint32_t address;
    std::uint16_t length;
};

// Bytes 3 to 7 of a telegram: location in the top three bits, a 21-bit
// address, the length high byte first.
Target target_of(std::span<const std::uint8_t> frame) {
    // Example: bytes 0x60 0x00 0x80 0x00 0x28 give location 3 (0x60 >> 5), address 0x000080 and
    // length 0x28.
    return Target{
        static_cast<std::uint8_t>(frame[2] >> 5),
        static_cast<std::uint32_t>(frame[2] & 0x1F) << 16 | static_cast<std::uint32_t>(frame[3]) << 8 | frame[4],
        static_cast<std::uint16_t>(frame[5] << 8 | frame[6]),
    };
}

void append_crc_be(std::vector<std::uint8_t>& frame) {
    std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
}

}  // namespace

PrSim PrSim::from_exchanges(std::span<const Exchange> exchanges) {
    PrSim sim;
    for (const Exchange& exchange : exchanges) {
        auto request = without_wakeup(exchange.request);
        if (request.size() != 9 || request[1] != read_function) continue;
        Target target = target_of(request);
        // An answer echoes the seven header bytes, carries length data bytes and ends in two CRC
        // bytes, so length 2 needs 11 bytes; a zero length teaches nothing.
        if (target.length == 0 || exchange.answer.size() != target.length + 9u) continue;
        for (std::uint32_t i = 0; i < target.length; ++i) {
            // A byte the capture did not record is stored as 0x00, and try_emplace leaves an
            // address that is already learned untouched.
            sim.memory_.try_emplace({target.location, target.address + i}, exchange.answer[7 + i].value_or(0x00));
        }
    }
    return sim;
}

std::optional<std::vector<std::uint8_t>> PrSim::handle(std::span<const std::uint8_t> raw) {
    auto request = without_wakeup(raw);
    if (request.size() < 9 || request[0] != 0x01) return std::nullopt;
    std::uint16_t crc = core::crc16(request.first(request.size() - 2));
    // The CRC covers everything but its own last two bytes and is compared high byte first.
    if (request[request.size() - 2] != (crc >> 8) || request[request.size() - 1] != (crc & 0xFF)) return std::nullopt;

    Target target = target_of(request);
    std::vector<std::uint8_t> answer(request.begin(), request.begin() + 7);
    // A write carries length data bytes between the seven-byte header and the CRC; its echo is
    // that header with a fresh CRC and no data.
    if (request[1] == write_function && request.size() == target.length + 9u) {
        store(target.location, target.address, request.subspan(7, target.length));
        ++writes_;
        append_crc_be(answer);
        return answer;
    }
    if (request[1] == read_function && request.size() == 9) {
        auto data = load(target.location, target.address, target.length);
        // One unknown byte anywhere in the range withholds the whole answer, which the caller sees
        // as a silent device.
        if (!data) return std::nullopt;
        answer.insert(answer.end(), data->begin(), data->end());
        append_crc_be(answer);
        return answer;
    }
    return std::nullopt;
}

void PrSim::store(std::uint8_t location, std::uint32_t address, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        memory_.insert_or_assign({location, address + static_cast<std::uint32_t>(i)}, bytes[i]);
    }
}

std::optional<std::vector<std::uint8_t>> PrSim::load(std::uint8_t location, std::uint32_t address,
                                                     std::size_t length) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        auto found = memory_.find({location, address + static_cast<std::uint32_t>(i)});
        if (found == memory_.end()) return std::nullopt;
        bytes.push_back(found->second);
    }
    return bytes;
}

}  // namespace qelva::sim
