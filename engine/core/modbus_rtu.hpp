#pragma once
// The Modbus RTU telegrams of the "modbus" device family: read holding or
// input registers (0x03, 0x04), write multiple holding registers (0x10,
// "FC16"), and the configuration-mode request of the user-defined function
// 0x46 that frames a write. A pure codec like pr.hpp: sending, time-outs,
// retries and the flow error kinds belong to the flows.
//
// Every telegram ends with the CRC-16 of all preceding bytes, low byte first;
// register values travel high byte first. The answer-length rules below are
// what a flow attaches to a transact step so the link can stop collecting as
// soon as an answer is complete: an exception answer is shorter than a normal
// one and is recognised by its second byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/answer_faults.hpp"

namespace qelva::modbus {

using Bytes = std::vector<std::uint8_t>;

enum class ReadFunction : std::uint8_t { HoldingRegisters = 0x03, InputRegisters = 0x04 };

std::uint8_t function_code(ReadFunction function);
// "HoldingRegisters" or "InputRegisters": the text form in messages and read results.
std::string_view name(ReadFunction function);

inline constexpr std::uint8_t min_slave = 1;
inline constexpr std::uint8_t max_slave = 247;
inline constexpr std::size_t max_read_count = 125;
inline constexpr std::size_t max_write_count = 123;
inline constexpr std::size_t config_payload_size = 52;
// The first part of a configuration-mode payload is the record a device keeps
// of its last configuration, in this order: day, month, year (high byte
// first), the configured-by text, the initials. The password follows it.
inline constexpr std::size_t config_record_size = 44;
inline constexpr std::size_t config_record_initials_at = 36;
inline constexpr std::uint8_t config_mode_on = 1;
inline constexpr std::uint8_t config_mode_off = 0;
inline constexpr std::uint8_t refused_wrong_password = 0x07;
// Where register values and the password sit in a telegram, and the CRC that
// ends every one: what a host must not trace is found by these.
inline constexpr std::size_t read_answer_values_at = 3;  // after slave, function, byte count
inline constexpr std::size_t fc16_values_at = 7;         // after slave, function, start, count, byte count
inline constexpr std::size_t config_password_at = 48;
inline constexpr std::size_t config_password_size = 8;
inline constexpr std::size_t crc_size = 2;

// --- building a request failed
struct InvalidSlave {
    std::uint32_t slave;
    bool operator==(const InvalidSlave&) const = default;
};
struct InvalidCount {
    std::uint16_t count;    // a count beyond 65535 is carried as 65535
    std::uint16_t largest;  // 125 for reads, 123 for FC16
    bool operator==(const InvalidCount&) const = default;
};
struct AddressOverflow {
    bool operator==(const AddressOverflow&) const = default;
};
// A configuration-mode text that does not fit its field. `field` is
// "configured-by", "initials" or "password"; the text itself is never carried
// (the password is one of them).
struct TextTooLong {
    std::string_view field;
    std::size_t length;
    std::size_t limit;
    bool operator==(const TextTooLong&) const = default;
};
struct TextNotAscii {
    std::string_view field;
    bool operator==(const TextNotAscii&) const = default;
};

struct RequestError {
    std::variant<InvalidSlave, InvalidCount, AddressOverflow, TextTooLong, TextNotAscii> kind;

    template <class Kind>
    bool is() const { return std::holds_alternative<Kind>(kind); }
    std::string message() const;
    bool operator==(const RequestError&) const = default;
};

// --- checking an answer failed
using core::CrcMismatch;
using core::WrongLength;
struct WrongSlave {
    std::uint8_t expected;
    std::uint8_t received;
    bool operator==(const WrongSlave&) const = default;
};
struct WrongFunction {
    std::uint8_t expected;
    std::uint8_t received;
    bool operator==(const WrongFunction&) const = default;
};
struct WrongByteCount {
    std::uint8_t expected;
    std::uint8_t received;
    bool operator==(const WrongByteCount&) const = default;
};
struct SlaveException {
    std::uint8_t code;
    bool operator==(const SlaveException&) const = default;
};
struct WriteEcho {
    bool operator==(const WriteEcho&) const = default;
};
struct Refused {
    std::uint8_t status;  // 0x07: wrong configuration password
    bool operator==(const Refused&) const = default;
};

struct ResponseError {
    std::variant<WrongLength, CrcMismatch, WrongSlave, WrongFunction, WrongByteCount, SlaveException, WriteEcho,
                 Refused>
        kind;

    template <class Kind>
    bool is() const { return std::holds_alternative<Kind>(kind); }
    // A missing, short or damaged answer (WrongLength, CrcMismatch), which a
    // flow may retry; every other kind means the device did answer.
    bool damaged_transfer() const { return is<WrongLength>() || is<CrcMismatch>(); }
    std::string message() const;
    bool operator==(const ResponseError&) const = default;
};

// --- answer-length rules, given the answer bytes received so far
std::size_t read_answer_len(ReadFunction function, std::uint16_t count, std::span<const std::uint8_t> received);
std::size_t fc16_answer_len(std::span<const std::uint8_t> received);
std::size_t config_mode_answer_len(std::span<const std::uint8_t> received);

// Read `count` registers (1..=125) from `start` of `slave`. Here and below
// the arguments are wider than the fields so that an out-of-range number is
// refused, never wrapped.
class ReadRequest {
public:
    static std::expected<ReadRequest, RequestError> make(std::uint32_t slave, ReadFunction function,
                                                         std::uint32_t start, std::size_t count);

    std::uint8_t slave() const { return slave_; }
    ReadFunction function() const { return function_; }
    std::uint16_t start() const { return start_; }
    std::uint16_t count() const { return count_; }

    Bytes encode() const;  // 8 bytes
    std::size_t answer_len(std::span<const std::uint8_t> received) const {
        return read_answer_len(function_, count_, received);
    }
    // The `count` register values, or the first failed check.
    std::expected<std::vector<std::uint16_t>, ResponseError> parse_response(
        std::span<const std::uint8_t> answer) const;

    bool operator==(const ReadRequest&) const = default;

private:
    ReadRequest(std::uint8_t slave, ReadFunction function, std::uint16_t start, std::uint16_t count)
        : slave_(slave), function_(function), start_(start), count_(count) {}
    std::uint8_t slave_;
    ReadFunction function_;
    std::uint16_t start_;
    std::uint16_t count_;
};

// FC16: write `values` (1..=123 registers) from `start` of `slave`.
class WriteRegistersRequest {
public:
    static std::expected<WriteRegistersRequest, RequestError> make(std::uint32_t slave, std::uint32_t start,
                                                                   std::span<const std::uint16_t> values);

    std::uint8_t slave() const { return slave_; }
    std::uint16_t start() const { return start_; }
    std::span<const std::uint16_t> values() const { return values_; }

    Bytes encode() const;  // 2 × number + 9 bytes
    std::size_t answer_len(std::span<const std::uint8_t> received) const { return fc16_answer_len(received); }
    std::expected<void, ResponseError> parse_response(std::span<const std::uint8_t> answer) const;

    bool operator==(const WriteRegistersRequest&) const = default;

private:
    WriteRegistersRequest(std::uint8_t slave, std::uint16_t start, std::vector<std::uint16_t> values)
        : slave_(slave), start_(start), values_(std::move(values)) {}
    std::uint8_t slave_;
    std::uint16_t start_;
    std::vector<std::uint16_t> values_;
};

// Function 0x46: switch the configuration mode on (1) or off (0). `date` is
// packed as day | month << 8 | year << 16. The three texts must be ASCII and
// fit their fields (32, 8 and 8 bytes); they are padded with spaces.
class ConfigModeRequest {
public:
    static std::expected<ConfigModeRequest, RequestError> make(std::uint32_t slave, std::uint8_t mode,
                                                               std::uint32_t date, std::string_view configured_by,
                                                               std::string_view initials, std::string_view password);

    std::uint8_t slave() const { return slave_; }
    std::uint8_t mode() const { return mode_; }
    const std::array<std::uint8_t, config_payload_size>& payload() const { return payload_; }

    Bytes encode() const;  // 58 bytes
    std::size_t answer_len(std::span<const std::uint8_t> received) const {
        return config_mode_answer_len(received);
    }
    std::expected<void, ResponseError> parse_response(std::span<const std::uint8_t> answer) const;

    bool operator==(const ConfigModeRequest&) const = default;

private:
    ConfigModeRequest(std::uint8_t slave, std::uint8_t mode, const std::array<std::uint8_t, config_payload_size>& payload)
        : slave_(slave), mode_(mode), payload_(payload) {}
    std::uint8_t slave_;
    std::uint8_t mode_;
    std::array<std::uint8_t, config_payload_size> payload_;
};

// --- the device's side of configuration mode (the simulator answers with it)

// A configuration-mode request as a device reads it.
struct ConfigModeFrame {
    std::uint8_t slave = 0;
    std::uint8_t mode = 0;
    std::span<const std::uint8_t> record;    // config_record_size bytes
    std::span<const std::uint8_t> password;  // as sent, padded with spaces
};
// None unless `frame` has the request's length, function and sub-function;
// the CRC is the caller's to check. The spans point into `frame`.
std::optional<ConfigModeFrame> read_config_mode_request(std::span<const std::uint8_t> frame);
// The answers to a request of `mode`: taken, or refused with `status`
// (refused_wrong_password); with their CRC.
Bytes config_mode_accepted(std::uint8_t slave, std::uint8_t mode);
Bytes config_mode_refused(std::uint8_t slave, std::uint8_t mode, std::uint8_t status);

}  // namespace qelva::modbus
