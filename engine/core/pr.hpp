#pragma once
// Telegrams of the "pr" device family: read a run of bytes from a memory
// location and write a run of bytes into one. A pure codec: it builds and
// checks byte arrays and never waits, retries or logs; what an error means for
// a flow (retry, "transfer", "device") is the flows' decision.
//
// Every telegram starts with the same 7-byte header, which the device repeats
// in its answer:
//   0x01, command (0x11 read, 0x81 write), location << 5 | address bits 20..16,
//   address bits 15..8, address bits 7..0, length high, length low
// followed by the data (write request, read answer) and a CRC-16 over all
// preceding bytes, high byte first.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/answer_faults.hpp"

namespace qelva::pr {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t max_location = 7;
inline constexpr std::uint32_t max_address = 0x1FFFFF;
inline constexpr std::size_t max_data_length = 65535;
// The header before the data of a write request and of a read answer, and
// the CRC after it; a write answer is only these.
inline constexpr std::size_t header_size = 7;
inline constexpr std::size_t crc_size = 2;
inline constexpr std::size_t frame_overhead = header_size + crc_size;

// --- building a request failed
struct InvalidLocation {
    std::uint32_t location;
    bool operator==(const InvalidLocation&) const = default;
};
struct InvalidAddress {
    std::uint32_t address;
    bool operator==(const InvalidAddress&) const = default;
};
// A read of no bytes, and equally a write of no bytes or of more than 65535.
struct ZeroLength {
    bool operator==(const ZeroLength&) const = default;
};

struct RequestError {
    std::variant<InvalidLocation, InvalidAddress, ZeroLength> kind;

    template <class Kind>
    bool is() const { return std::holds_alternative<Kind>(kind); }
    std::string message() const;
    bool operator==(const RequestError&) const = default;
};

// --- checking an answer failed
using core::CrcMismatch;
using core::WrongLength;
struct EchoMismatch {
    std::size_t index;  // first differing header byte, 0..6
    std::uint8_t sent;
    std::uint8_t received;
    bool operator==(const EchoMismatch&) const = default;
};

struct ResponseError {
    std::variant<WrongLength, CrcMismatch, EchoMismatch> kind;

    template <class Kind>
    bool is() const { return std::holds_alternative<Kind>(kind); }
    // A missing, short or damaged answer (WrongLength, CrcMismatch), as
    // opposed to a device that answered something else (EchoMismatch).
    bool damaged_transfer() const { return !is<EchoMismatch>(); }
    std::string message() const;
    bool operator==(const ResponseError&) const = default;
};

// Read `length` bytes at `address` of `location`. A request that exists is
// valid, so encoding cannot fail. The arguments are wider than the fields so
// that an out-of-range number from a description is refused, never wrapped;
// a length above 65535 is refused like a length of 0.
class ReadRequest {
public:
    static std::expected<ReadRequest, RequestError> make(std::uint32_t location, std::uint32_t address,
                                                         std::size_t length);

    std::uint8_t location() const { return location_; }
    std::uint32_t address() const { return address_; }
    std::uint16_t length() const { return length_; }

    Bytes encode() const;  // 9 bytes
    // The answer-length expectation: always length + 9, whatever has arrived.
    std::size_t answer_len(std::span<const std::uint8_t> received = {}) const;
    // The `length` data bytes, or the first failed check.
    std::expected<Bytes, ResponseError> parse_response(std::span<const std::uint8_t> answer) const;

    bool operator==(const ReadRequest&) const = default;

private:
    ReadRequest(std::uint8_t location, std::uint32_t address, std::uint16_t length)
        : location_(location), address_(address), length_(length) {}
    std::uint8_t location_;
    std::uint32_t address_;
    std::uint16_t length_;
};

// Write `data` (1 to 65535 bytes) at `address` of `location`. Only the start
// address is checked: a run may extend past 0x1FFFFF.
class WriteRequest {
public:
    static std::expected<WriteRequest, RequestError> make(std::uint32_t location, std::uint32_t address,
                                                          std::span<const std::uint8_t> data);

    std::uint8_t location() const { return location_; }
    std::uint32_t address() const { return address_; }
    std::span<const std::uint8_t> data() const { return data_; }

    Bytes encode() const;  // data length + 9 bytes
    // A write answer repeats the header only: always 9.
    std::size_t answer_len(std::span<const std::uint8_t> received = {}) const;
    std::expected<void, ResponseError> parse_response(std::span<const std::uint8_t> answer) const;

    bool operator==(const WriteRequest&) const = default;

private:
    WriteRequest(std::uint8_t location, std::uint32_t address, Bytes data)
        : location_(location), address_(address), data_(std::move(data)) {}
    std::uint8_t location_;
    std::uint32_t address_;
    Bytes data_;
};

}  // namespace qelva::pr
