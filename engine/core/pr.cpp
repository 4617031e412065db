/*
 * Builds and checks "pr" telegrams. Each make validates location, address and length before a
 * request exists, and encode builds the 7-byte header from the stored fields and appends the CRC.
 * parse_response rebuilds that same header and compares it with the device's echo. check_answer
 * runs the length, CRC and echo checks in that order and reports only the first failure. The error
 * messages come from visiting the variant kinds.
 */
#include "engine/core/pr.hpp"

#include <array>

#include "engine/core/crc16.hpp"
#include "engine/core/hex.hpp"

namespace qelva::pr {

namespace {

// The command byte is echoed in byte 1 of the answer, so an answer to the other command fails the
// echo check at index 1.
constexpr std::uint8_t command_read = 0x11;
constexpr std::uint8_t command_write = 0x81;

// Location fills the top three bits of byte 2 and address bits 20..16 the low five. For example,
// location 3 and address 0x012345 give 0x61, 0x23, 0x45. The length field takes only the low 16
// bits of `length`.
std::array<std::uint8_t, header_size> header(std::uint8_t command, std::uint8_t location, std::uint32_t address,
                                             std::size_t length) {
    return {0x01,
            command,
            static_cast<std::uint8_t>((location << 5) | ((address >> 16) & 0x1F)),
            static_cast<std::uint8_t>(address >> 8),
            static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length)};
}

// The CRC covers every byte appended so far and is stored high byte first, which is the opposite
// order from the Modbus telegrams.
void append_crc(Bytes& frame) {
    const std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc));
}

// Both make functions use this check. Location is tested first, so a request with both fields out
// of range reports InvalidLocation.
std::expected<void, RequestError> check_start(std::uint32_t location, std::uint32_t address) {
    if (location > max_location) return std::unexpected(RequestError{InvalidLocation{location}});
    if (address > max_address) return std::unexpected(RequestError{InvalidAddress{address}});
    return {};
}

// Length, CRC (high byte first) and header echo, in this order; the first
// failure is the answer's fault.
std::expected<void, ResponseError> check_answer(std::span<const std::uint8_t> answer, std::size_t expected_len,
                                                std::span<const std::uint8_t, header_size> sent) {
    if (answer.size() != expected_len) {
        return std::unexpected(ResponseError{WrongLength{expected_len, answer.size()}});
    }
    // The length has already matched expected_len, which is at least 9 for both callers, so the
    // body and the two CRC bytes lie inside the answer.
    const std::size_t body = answer.size() - 2;
    const std::uint16_t computed = core::crc16(answer.first(body));
    const auto received = static_cast<std::uint16_t>((answer[body] << 8) | answer[body + 1]);
    if (computed != received) return std::unexpected(ResponseError{CrcMismatch{computed, received}});
    // The echo is compared only after the CRC has passed, so a corrupted header byte is reported
    // as CrcMismatch, not EchoMismatch.
    for (std::size_t i = 0; i < header_size; ++i) {
        if (answer[i] != sent[i]) return std::unexpected(ResponseError{EchoMismatch{i, sent[i], answer[i]}});
    }
    return {};
}

}  // namespace

std::string RequestError::message() const {
    struct Visitor {
        std::string operator()(const InvalidLocation& e) const {
            return "location " + std::to_string(e.location) + " out of range 0..=7";
        }
        std::string operator()(const InvalidAddress& e) const {
            return "address 0x" + core::hex_digits(e.address) + " out of range 0..=0x1FFFFF";
        }
        std::string operator()(const ZeroLength&) const { return "read length must not be zero"; }
    };
    return std::visit(Visitor{}, kind);
}

std::string ResponseError::message() const {
    struct Visitor {
        std::string operator()(const WrongLength& e) const { return core::describe(e); }
        std::string operator()(const CrcMismatch& e) const { return core::describe(e); }
        std::string operator()(const EchoMismatch& e) const {
            return "header echo differs at byte " + std::to_string(e.index) + ": sent 0x" +
                   core::hex_digits(e.sent, 2) + ", received 0x" + core::hex_digits(e.received, 2);
        }
    };
    return std::visit(Visitor{}, kind);
}

std::expected<ReadRequest, RequestError> ReadRequest::make(std::uint32_t location, std::uint32_t address,
                                                           std::size_t length) {
    if (auto ok = check_start(location, address); !ok) return std::unexpected(ok.error());
    // A length above 65535 gets the same ZeroLength kind as a length of zero, so callers cannot
    // tell the two apart.
    if (length == 0 || length > max_data_length) return std::unexpected(RequestError{ZeroLength{}});
    return ReadRequest(static_cast<std::uint8_t>(location), address, static_cast<std::uint16_t>(length));
}

Bytes ReadRequest::encode() const {
    const auto head = header(command_read, location_, address_, length_);
    Bytes frame(head.begin(), head.end());
    append_crc(frame);
    return frame;
}

std::size_t ReadRequest::answer_len(std::span<const std::uint8_t>) const {
    // The bytes received so far are ignored: a read answer is the header, `length` data bytes and
    // the CRC, so a length of 4 expects 13 bytes.
    return std::size_t{length_} + frame_overhead;
}

std::expected<Bytes, ResponseError> ReadRequest::parse_response(std::span<const std::uint8_t> answer) const {
    const auto head = header(command_read, location_, address_, length_);
    // The sent header is rebuilt from the stored fields, so the echo check needs no copy of the
    // encoded request.
    if (auto ok = check_answer(answer, answer_len(), head); !ok) return std::unexpected(ok.error());
    // The data starts right after the echoed header and ends just before the CRC, which the length
    // check has already placed.
    const auto data = answer.subspan(header_size, length_);
    return Bytes(data.begin(), data.end());
}

std::expected<WriteRequest, RequestError> WriteRequest::make(std::uint32_t location, std::uint32_t address,
                                                             std::span<const std::uint8_t> data) {
    if (auto ok = check_start(location, address); !ok) return std::unexpected(ok.error());
    if (data.empty() || data.size() > max_data_length) return std::unexpected(RequestError{ZeroLength{}});
    return WriteRequest(static_cast<std::uint8_t>(location), address, Bytes(data.begin(), data.end()));
}

Bytes WriteRequest::encode() const {
    const auto head = header(command_write, location_, address_, data_.size());
    Bytes frame;
    // The reservation covers the header, the data and the CRC, so the appends that follow fit in
    // one allocation.
    frame.reserve(data_.size() + frame_overhead);
    frame.assign(head.begin(), head.end());
    frame.insert(frame.end(), data_.begin(), data_.end());
    append_crc(frame);
    return frame;
}

std::size_t WriteRequest::answer_len(std::span<const std::uint8_t>) const { return frame_overhead; }

std::expected<void, ResponseError> WriteRequest::parse_response(std::span<const std::uint8_t> answer) const {
    const auto head = header(command_write, location_, address_, data_.size());
    // A write answer carries no data, so its expected length is the fixed 9-byte overhead: the
    // echoed header plus the CRC.
    return check_answer(answer, frame_overhead, head);
}

}  // namespace qelva::pr
