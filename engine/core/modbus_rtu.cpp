/*
 * Builds and checks Modbus RTU telegrams for three requests: reading registers, writing registers
 * with function 0x10, and the configuration-mode telegram with function 0x46. make() checks the
 * slave address and the count or texts. encode() appends the CRC low byte first. parse_response()
 * checks an answer in a fixed order (length, CRC, slave, then function and contents), so a damaged
 * answer is reported as damaged before its contents are judged. The *_answer_len functions tell
 * from the bytes received so far how long the whole answer will be; the last three functions are
 * the device's side of configuration mode.
 */
#include "engine/core/modbus_rtu.hpp"

#include <algorithm>

#include "engine/core/crc16.hpp"
#include "engine/core/hex.hpp"

namespace qelva::modbus {

namespace {

constexpr std::uint8_t fc16 = 0x10;
constexpr std::uint8_t fc16_exception = 0x90;
constexpr std::uint8_t config_mode = 0x46;
constexpr std::uint8_t config_mode_error = 0xC6;
constexpr std::uint8_t config_mode_subfunction = 0x06;
constexpr std::uint8_t config_mode_ack = 0x05;
// An exception answer is slave, function with bit 7 set, exception code and two CRC bytes.
constexpr std::size_t exception_len = 5;
// Slave, function, sub-function, mode and status, then the CRC.
constexpr std::size_t config_answer_len = 7;
constexpr std::size_t config_header_len = 4;  // slave, function, sub-function, mode
constexpr std::size_t configured_by_at = 4;   // in the payload, after the date

// Register values and addresses go high byte first; only the CRC goes the other way.
void put16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The CRC covers every byte already in the frame, so it must be the last thing appended; a CRC of
// 0x1234 is sent as 34 12.
void append_crc(Bytes& frame) {
    const std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

// Reads at and at+1; callers check the length first, which keeps these indices inside the answer.
std::uint16_t get16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::expected<void, ResponseError> check_length(std::span<const std::uint8_t> answer, std::size_t expected) {
    if (answer.size() != expected) return std::unexpected(ResponseError{WrongLength{expected, answer.size()}});
    return {};
}

// The CRC of everything before the last two bytes against those two, low
// byte first. Callers have checked that the answer has at least 4 bytes.
std::expected<void, ResponseError> check_crc(std::span<const std::uint8_t> answer) {
    const std::size_t body = answer.size() - 2;
    const std::uint16_t computed = core::crc16(answer.first(body));
    // Low byte first: the bytes 34 12 are read as 0x1234.
    const auto received = static_cast<std::uint16_t>(answer[body] | (answer[body + 1] << 8));
    if (computed != received) return std::unexpected(ResponseError{CrcMismatch{computed, received}});
    return {};
}

// Reads byte 0, so the answer must not be empty; the length check made before it ensures that.
std::expected<void, ResponseError> check_slave(std::span<const std::uint8_t> answer, std::uint8_t slave) {
    if (answer[0] != slave) return std::unexpected(ResponseError{WrongSlave{slave, answer[0]}});
    return {};
}

// On the request side, the address must lie in min_slave..max_slave.
std::expected<void, RequestError> check_slave(std::uint32_t slave) {
    if (slave < min_slave || slave > max_slave) return std::unexpected(RequestError{InvalidSlave{slave}});
    return {};
}

std::expected<void, RequestError> check_range(std::size_t start, std::size_t count, std::size_t largest) {
    // The count is checked before the address range; a count too large for 16 bits is reported as
    // 0xFFFF.
    if (count < 1 || count > largest) {
        const auto carried = static_cast<std::uint16_t>(std::min<std::size_t>(count, 0xFFFF));
        return std::unexpected(RequestError{InvalidCount{carried, static_cast<std::uint16_t>(largest)}});
    }
    // start + count may reach 0x10000 but not pass it. Start 0xFFFF with count 1 ends at register
    // 0xFFFF and passes; with count 2 it is refused.
    if (start + count > 0x10000) return std::unexpected(RequestError{AddressOverflow{}});
    return {};
}

std::expected<void, RequestError> put_text(std::span<std::uint8_t> field, std::string_view text,
                                           std::string_view name) {
    // Length is checked before content, so a text that is both too long and non-ASCII is reported
    // as too long.
    if (text.size() > field.size()) return std::unexpected(RequestError{TextTooLong{name, text.size(), field.size()}});
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) return std::unexpected(RequestError{TextNotAscii{name}});
    }
    // Spaces fill the whole field first, so a shorter text is padded on the right: "AB" in a
    // 4-byte field gives 'A', 'B', ' ', ' ', and an empty text leaves all spaces.
    std::fill(field.begin(), field.end(), std::uint8_t{0x20});
    std::copy(text.begin(), text.end(), field.begin());
    return {};
}

}  // namespace

// The enumerator's value is sent as the function code.
std::uint8_t function_code(ReadFunction function) { return static_cast<std::uint8_t>(function); }

std::string_view name(ReadFunction function) {
    return function == ReadFunction::HoldingRegisters ? "HoldingRegisters" : "InputRegisters";
}

std::string RequestError::message() const {
    struct Visitor {
        std::string operator()(const InvalidSlave& e) const {
            return "slave address " + std::to_string(e.slave) + " out of range 1..=247";
        }
        std::string operator()(const InvalidCount& e) const {
            return "register count " + std::to_string(e.count) + " out of range 1..=" + std::to_string(e.largest);
        }
        std::string operator()(const AddressOverflow&) const { return "register range exceeds address 0xFFFF"; }
        std::string operator()(const TextTooLong& e) const {
            return std::string(e.field) + " text of " + std::to_string(e.length) + " bytes does not fit its " +
                   std::to_string(e.limit) + "-byte field";
        }
        std::string operator()(const TextNotAscii& e) const {
            return std::string(e.field) + " text holds a byte above 0x7F";
        }
    };
    return std::visit(Visitor{}, kind);
}

std::string ResponseError::message() const {
    struct Visitor {
        std::string operator()(const WrongLength& e) const { return core::describe(e); }
        std::string operator()(const CrcMismatch& e) const { return core::describe(e); }
        std::string operator()(const WrongSlave& e) const {
            return "response from slave " + std::to_string(e.received) + ", expected " + std::to_string(e.expected);
        }
        std::string operator()(const WrongFunction& e) const {
            return "response function 0x" + core::hex_digits(e.received, 2) + ", expected 0x" +
                   core::hex_digits(e.expected, 2);
        }
        std::string operator()(const WrongByteCount& e) const {
            return "byte count " + std::to_string(e.received) + ", expected " + std::to_string(e.expected);
        }
        std::string operator()(const SlaveException& e) const {
            return "Modbus exception 0x" + core::hex_digits(e.code, 2);
        }
        std::string operator()(const WriteEcho&) const { return "write response does not echo the request"; }
        std::string operator()(const Refused& e) const {
            // The wrong-password status gets its own text; any other status is shown in hex.
            if (e.status == refused_wrong_password) return "device refused: wrong password (status 0x07)";
            return "device refused the request (status 0x" + core::hex_digits(e.status, 2) + ")";
        }
    };
    return std::visit(Visitor{}, kind);
}

std::size_t read_answer_len(ReadFunction function, std::uint16_t count, std::span<const std::uint8_t> received) {
    // Called with what has arrived so far. As soon as the second byte is the function code plus
    // 0x80, only a 5-byte exception follows; before that, a normal answer is assumed. A normal
    // answer is slave, function, byte count, 2 bytes per register and the CRC, so 3 registers give
    // 11 bytes.
    if (received.size() >= 2 && received[1] == function_code(function) + 0x80) return exception_len;
    return 2 * std::size_t{count} + 5;
}

std::size_t fc16_answer_len(std::span<const std::uint8_t> received) {
    // Eight bytes: slave, function, start address, register count and CRC.
    if (received.size() >= 2 && received[1] == fc16_exception) return exception_len;
    return 8;
}

// Seven bytes, whatever has arrived; parse_response tells the other shapes apart by their length.
std::size_t config_mode_answer_len(std::span<const std::uint8_t>) { return config_answer_len; }

// --- read registers

std::expected<ReadRequest, RequestError> ReadRequest::make(std::uint32_t slave, ReadFunction function,
                                                           std::uint32_t start, std::size_t count) {
    // The slave is checked before the range, so a request wrong in both reports the slave.
    if (auto ok = check_slave(slave); !ok) return std::unexpected(ok.error());
    if (auto ok = check_range(start, count, max_read_count); !ok) return std::unexpected(ok.error());
    // The range check keeps start + count at most 0x10000 with count at least 1, so start fits in
    // 16 bits.
    return ReadRequest(static_cast<std::uint8_t>(slave), function, static_cast<std::uint16_t>(start),
                       static_cast<std::uint16_t>(count));
}

Bytes ReadRequest::encode() const {
    // Eight bytes: slave, function, start, count, then the CRC.
    Bytes frame{slave_, function_code(function_)};
    put16(frame, start_);
    put16(frame, count_);
    append_crc(frame);
    return frame;
}

std::expected<std::vector<std::uint16_t>, ResponseError> ReadRequest::parse_response(
    std::span<const std::uint8_t> answer) const {
    // Checking the length first keeps every index used below inside the answer. The exception test
    // comes after the CRC and slave checks, so an exception from the wrong slave is reported as a
    // wrong slave.
    if (auto ok = check_length(answer, answer_len(answer)); !ok) return std::unexpected(ok.error());
    if (auto ok = check_crc(answer); !ok) return std::unexpected(ok.error());
    if (auto ok = check_slave(answer, slave_); !ok) return std::unexpected(ok.error());
    const std::uint8_t code = function_code(function_);
    if (answer[1] == code + 0x80) return std::unexpected(ResponseError{SlaveException{answer[2]}});
    if (answer[1] != code) return std::unexpected(ResponseError{WrongFunction{code, answer[1]}});
    // The answer must announce two bytes per register: 3 registers give a byte count of 6.
    const auto byte_count = static_cast<std::uint8_t>(2 * count_);
    if (answer[2] != byte_count) return std::unexpected(ResponseError{WrongByteCount{byte_count, answer[2]}});
    std::vector<std::uint16_t> registers;
    registers.reserve(count_);
    // Register data starts at byte 3, each value high byte first.
    for (std::size_t i = 0; i < count_; ++i) registers.push_back(get16(answer, 3 + 2 * i));
    return registers;
}

// --- FC16

std::expected<WriteRegistersRequest, RequestError> WriteRegistersRequest::make(
    std::uint32_t slave, std::uint32_t start, std::span<const std::uint16_t> values) {
    if (auto ok = check_slave(slave); !ok) return std::unexpected(ok.error());
    if (auto ok = check_range(start, values.size(), max_write_count); !ok) return std::unexpected(ok.error());
    return WriteRegistersRequest(static_cast<std::uint8_t>(slave), static_cast<std::uint16_t>(start),
                                 std::vector<std::uint16_t>(values.begin(), values.end()));
}

Bytes WriteRegistersRequest::encode() const {
    Bytes frame{slave_, fc16};
    // Two bytes per value, plus 7 header bytes and 2 CRC bytes.
    frame.reserve(2 * values_.size() + 9);
    put16(frame, start_);
    put16(frame, static_cast<std::uint16_t>(values_.size()));
    frame.push_back(static_cast<std::uint8_t>(2 * values_.size()));
    for (std::uint16_t value : values_) put16(frame, value);
    append_crc(frame);
    return frame;
}

std::expected<void, ResponseError> WriteRegistersRequest::parse_response(std::span<const std::uint8_t> answer) const {
    if (auto ok = check_length(answer, fc16_answer_len(answer)); !ok) return std::unexpected(ok.error());
    if (auto ok = check_crc(answer); !ok) return std::unexpected(ok.error());
    if (auto ok = check_slave(answer, slave_); !ok) return std::unexpected(ok.error());
    if (answer[1] == fc16_exception) return std::unexpected(ResponseError{SlaveException{answer[2]}});
    if (answer[1] != fc16) return std::unexpected(ResponseError{WrongFunction{fc16, answer[1]}});
    // The echo repeats only start and quantity; the values are not sent back, so they cannot be
    // compared.
    if (get16(answer, 2) != start_ || get16(answer, 4) != values_.size()) {
        return std::unexpected(ResponseError{WriteEcho{}});
    }
    return {};
}

// --- configuration mode

std::expected<ConfigModeRequest, RequestError> ConfigModeRequest::make(std::uint32_t slave, std::uint8_t mode,
                                                                       std::uint32_t date,
                                                                       std::string_view configured_by,
                                                                       std::string_view initials,
                                                                       std::string_view password) {
    if (auto ok = check_slave(slave); !ok) return std::unexpected(ok.error());
    // The date holds the day in bits 0 to 7, the month in bits 8 to 15 and the year in bits 16 to
    // 31, and the year goes out high byte first. Day 5, month 12 of year 2024 is 0x07E80C05 and
    // becomes 05 0C 07 E8.
    std::array<std::uint8_t, config_payload_size> payload{};
    payload[0] = static_cast<std::uint8_t>(date);        // day
    payload[1] = static_cast<std::uint8_t>(date >> 8);   // month
    payload[2] = static_cast<std::uint8_t>(date >> 24);  // year, high byte first
    payload[3] = static_cast<std::uint8_t>(date >> 16);
    const std::span<std::uint8_t> fields(payload);
    // Three text fields lie end to end in the payload: configured-by from offset 4 up to the
    // initials, the initials up to the end of the record, and the password in the rest. The first
    // field that fails ends make().
    if (auto ok = put_text(fields.subspan(configured_by_at, config_record_initials_at - configured_by_at),
                           configured_by, "configured-by");
        !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = put_text(fields.subspan(config_record_initials_at, config_record_size - config_record_initials_at),
                           initials, "initials");
        !ok) {
        return std::unexpected(ok.error());
    }
    if (auto ok = put_text(fields.subspan(config_record_size), password, "password"); !ok) {
        return std::unexpected(ok.error());
    }
    return ConfigModeRequest(static_cast<std::uint8_t>(slave), mode, payload);
}

Bytes ConfigModeRequest::encode() const {
    Bytes frame{slave_, config_mode, config_mode_subfunction, mode_};
    frame.reserve(config_header_len + config_payload_size + 2);
    frame.insert(frame.end(), payload_.begin(), payload_.end());
    append_crc(frame);
    return frame;
}

std::expected<void, ResponseError> ConfigModeRequest::parse_response(std::span<const std::uint8_t> answer) const {
    // Computed once for all branches; the size test keeps a one-byte answer from being indexed at
    // 1.
    const bool error_answer = answer.size() >= 2 && answer[1] == config_mode_error;
    // The shape is chosen by length. Seven bytes is either an acceptance, which echoes
    // sub-function and mode with the acknowledge byte 0x05 at index 4, or a refusal, whose status
    // sits at index 4.
    if (answer.size() == config_answer_len) {
        if (auto ok = check_crc(answer); !ok) return std::unexpected(ok.error());
        if (auto ok = check_slave(answer, slave_); !ok) return std::unexpected(ok.error());
        if (error_answer) return std::unexpected(ResponseError{Refused{answer[4]}});
        if (answer[1] != config_mode) return std::unexpected(ResponseError{WrongFunction{config_mode, answer[1]}});
        if (answer[2] != config_mode_subfunction || answer[3] != mode_ || answer[4] != config_mode_ack) {
            return std::unexpected(ResponseError{WriteEcho{}});
        }
        return {};
    }
    // A 5-byte answer counts only with the error function and is read like a standard exception,
    // with the code at index 2.
    if (answer.size() == exception_len && error_answer) {
        if (auto ok = check_crc(answer); !ok) return std::unexpected(ok.error());
        if (auto ok = check_slave(answer, slave_); !ok) return std::unexpected(ok.error());
        return std::unexpected(ResponseError{SlaveException{answer[2]}});
    }
    // Any other length is wrong; the expected length given is 5 when the second byte was the error
    // function, else 7.
    return std::unexpected(ResponseError{WrongLength{error_answer ? exception_len : config_answer_len, answer.size()}});
}

// --- the device's side of configuration mode

std::optional<ConfigModeFrame> read_config_mode_request(std::span<const std::uint8_t> frame) {
    // The device side accepts a frame by length, function and sub-function alone; slave and CRC
    // are not checked here. The payload is split into the record, up to config_record_size, and
    // the password after it.
    if (frame.size() != config_header_len + config_payload_size + 2 || frame[1] != config_mode ||
        frame[2] != config_mode_subfunction) {
        return std::nullopt;
    }
    const auto payload = frame.subspan(config_header_len, config_payload_size);
    return ConfigModeFrame{frame[0], frame[3], payload.first(config_record_size), payload.subspan(config_record_size)};
}

Bytes config_mode_accepted(std::uint8_t slave, std::uint8_t mode) {
    // This is the acceptance shape that ConfigModeRequest::parse_response looks for in a 7-byte
    // answer.
    Bytes answer{slave, config_mode, config_mode_subfunction, mode, config_mode_ack};
    append_crc(answer);
    return answer;
}

Bytes config_mode_refused(std::uint8_t slave, std::uint8_t mode, std::uint8_t status) {
    // Same length as an acceptance, but with the error function and the status at index 4, which
    // parse_response returns as Refused.
    Bytes answer{slave, config_mode_error, config_mode_subfunction, mode, status};
    append_crc(answer);
    return answer;
}

}  // namespace qelva::modbus
