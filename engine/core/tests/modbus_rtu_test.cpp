/*
 * Tests the Modbus RTU request builders, answer-length rules and answer parsers against fixed
 * frames. The worked examples pair each request's encoding with a sample answer. They then replay
 * that answer one byte at a time through the request's length rule, as a link would, with extra
 * bytes after it. This shows the rule stops exactly at the answer's end and the parser refuses any
 * longer input. Table tests compare builder refusals and parser errors as message text through
 * outcome(), so both the wording and the first check that fails are held fixed.
 */
#include "engine/core/modbus_rtu.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "engine/core/crc16.hpp"
#include "engine/core/tests/test_bytes.hpp"

namespace qelva::modbus {
namespace {

using test::bytes;

// Modbus frames carry their CRC low byte first.
Bytes with_crc(Bytes frame) {
    // The frame passed in holds no CRC yet; the two appended bytes cover everything before them.
    const std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

using LengthRule = std::function<std::size_t(std::span<const std::uint8_t>)>;

// Feeds the answer one byte at a time as a link does and returns how many
// bytes it collected when the rule declared the answer complete.
std::size_t collected(const LengthRule& rule, const Bytes& stream) {
    // The loop grows n while the rule still asks for more than n bytes, or until the stream ends.
    // Example: for the exception answer to a holding read with three bytes appended, the rule
    // gives 81 at 0 and 1 bytes, and 5 once 01 83 is seen. Collection therefore stops at 5 and
    // never reaches the appended bytes.
    std::size_t n = 0;
    while (n < stream.size() && n < rule(std::span(stream.data(), n))) ++n;
    return n;
}

struct Example {
    // Each example checks the encoding only when encode is set, and the parse only when answer is
    // non-empty.
    const char* what;
    std::function<Bytes()> encode;   // empty when the example shows no request
    const char* request;
    LengthRule rule;
    std::function<std::string(const Bytes&)> parse;  // "" on success, else the message
    const char* answer;
    const char* error;  // expected parse result
};

// This works for a result holding a value and for an expected<void>. Success becomes "" so that it
// compares equal to an error column of "".
std::string outcome(const auto& result) { return result ? std::string() : result.error().message(); }

ReadRequest read(ReadFunction f, std::uint16_t start, std::uint16_t count) {
    // value() is called unchecked, so only arguments the builder accepts belong here.
    return ReadRequest::make(1, f, start, count).value();
}

std::vector<Example> worked_examples() {
    const auto holding38 = read(ReadFunction::HoldingRegisters, 1299, 38);
    const auto input8 = read(ReadFunction::InputRegisters, 0, 8);
    const auto input1 = read(ReadFunction::InputRegisters, 0, 1);
    const std::vector<std::uint16_t> values{0x0001, 0x0002};
    const auto fc16 = WriteRegistersRequest::make(1, 0, values).value();
    const auto on = ConfigModeRequest::make(1, config_mode_on, 0, "", "", "").value();
    const auto off = ConfigModeRequest::make(1, config_mode_off, 0, "", "", "").value();
    // Both lambdas capture the request by value, so each Example keeps its own copy after
    // worked_examples returns.
    auto rule = [](const auto& r) { return LengthRule([r](auto b) { return r.answer_len(b); }); };
    auto parse = [](const auto& r) { return [r](const Bytes& a) { return outcome(r.parse_response(a)); }; };
    return {
        {"read 38 holding registers", [=] { return holding38.encode(); }, "01 03 05 13 00 26 35 19", rule(holding38),
         parse(holding38), "", ""},
        {"read 8 input registers", [=] { return input8.encode(); }, "01 04 00 00 00 08 F1 CC", rule(input8),
         parse(input8), "", ""},
        {"one input register answered", {}, "", rule(input1), parse(input1),
         "01 04 02 12 34 B4 47", ""},
        {"exception to a holding read", {}, "", rule(holding38), parse(holding38), "01 83 02 C0 F1",
         "Modbus exception 0x02"},
        {"FC16 of two registers", [=] { return fc16.encode(); }, "01 10 00 00 00 02 04 00 01 00 02 23 AE", rule(fc16),
         parse(fc16), "01 10 00 00 00 02 41 C8", ""},
        {"configuration mode on", {}, "", rule(on), parse(on), "01 46 06 01 05 2D 1A", ""},
        {"configuration mode off", {}, "", rule(off), parse(off), "01 46 06 00 05 2C 8A", ""},
    };
}

TEST(ModbusWorkedExamples, EncodeAndParseByteForByte) {
    for (const Example& c : worked_examples()) {
        SCOPED_TRACE(c.what);
        if (c.encode) {
            EXPECT_EQ(c.encode(), bytes(c.request));
        }
        // Examples without an answer check the encoding only.
        if (std::string_view(c.answer).empty()) continue;
        const Bytes answer = bytes(c.answer);
        EXPECT_EQ(c.parse(answer), c.error);
        // Byte by byte the rule asks for exactly the whole answer, even when
        // more bytes follow on the line.
        Bytes stream = answer;
        // These three bytes stand for line data after the answer; neither the rule nor collection
        // may take them in.
        stream.insert(stream.end(), {0xFF, 0x00, 0x55});
        EXPECT_EQ(collected(c.rule, stream), answer.size());
        EXPECT_EQ(c.rule(answer), answer.size());
        // Anything but the whole answer is refused.
        EXPECT_EQ(c.parse(stream),
                  "response length " + std::to_string(stream.size()) + " bytes, expected " +
                      std::to_string(answer.size()));
    }
}

TEST(ModbusLengthRules, ReadWaitsForTheSecondByteToTellAnExceptionFromData) {
    const std::array<std::uint8_t, 0> none{};
    const std::array<std::uint8_t, 1> first{0x01};
    const std::array<std::uint8_t, 2> exception{0x01, 0x83};
    const std::array<std::uint8_t, 2> data{0x01, 0x03};
    const std::array<std::uint8_t, 2> foreign_exception{0x01, 0x84};
    const auto rule = [](std::span<const std::uint8_t> b) {
        return read_answer_len(ReadFunction::HoldingRegisters, 38, b);
    };
    // A data answer to 38 registers is 81 bytes: slave, function and byte count, then 2 × 38
    // register bytes, then 2 CRC bytes. With fewer than two bytes seen, the rule assumes this
    // longer form.
    EXPECT_EQ(rule(none), 81u);
    EXPECT_EQ(rule(first), 81u);
    // Function 0x83 is the holding-read function with the exception bit set, so the answer is the
    // 5-byte exception frame.
    EXPECT_EQ(rule(exception), 5u);
    EXPECT_EQ(rule(data), 81u);
    // 0x84 is an exception only to an input read. To a holding read it leaves the data length in
    // place, while the input-read rule on the next line takes it as a 5-byte exception.
    EXPECT_EQ(rule(foreign_exception), 81u);
    EXPECT_EQ(read_answer_len(ReadFunction::InputRegisters, 38, foreign_exception), 5u);

    const std::array<std::uint8_t, 2> fc16_exception{0x01, 0x90};
    // An FC16 answer echoes start and count: slave, function, two 2-byte fields and the CRC, 8
    // bytes; 0x90 is its exception.
    EXPECT_EQ(fc16_answer_len(none), 8u);
    EXPECT_EQ(fc16_answer_len(first), 8u);
    EXPECT_EQ(fc16_answer_len(fc16_exception), 5u);
    EXPECT_EQ(fc16_answer_len(data), 8u);
    const std::array<std::uint8_t, 2> config_exception{0x01, 0xC6};
    EXPECT_EQ(config_mode_answer_len(none), 7u);
    // The 0xC6 answer stays at 7 bytes, the length of the refusal frames tested further down,
    // which begin the same way.
    EXPECT_EQ(config_mode_answer_len(config_exception), 7u);
}

struct BuildCase {
    const char* what;
    std::function<std::string()> build;  // "" when built, else the message
    const char* error;
};

TEST(ModbusRequests, AreRefusedWithTheFirstFailedCheck) {
    // The three arguments are wider than the request's fields, so out-of-range values reach the
    // builder's checks instead of being cut down first.
    const auto read_with = [](std::uint32_t slave, std::uint32_t start, std::size_t count) {
        return [=] { return outcome(ReadRequest::make(slave, ReadFunction::HoldingRegisters, start, count)); };
    };
    const auto write_with = [](std::uint32_t slave, std::uint32_t start, std::size_t count) {
        return [=] {
            const std::vector<std::uint16_t> values(count, 0x1234);
            return outcome(WriteRegistersRequest::make(slave, start, values));
        };
    };
    // The cases show the check order: slave, then count, then register range, each reported alone.
    const std::vector<BuildCase> cases{
        {"slave 0", read_with(0, 0, 1), "slave address 0 out of range 1..=247"},
        {"slave 248", read_with(248, 0, 1), "slave address 248 out of range 1..=247"},
        {"slave 247", read_with(247, 0, 1), ""},
        {"slave 257 is not slave 1", read_with(257, 0, 1), "slave address 257 out of range 1..=247"},
        {"slave before count", read_with(0, 65535, 0), "slave address 0 out of range 1..=247"},
        {"125 registers", read_with(1, 0, 125), ""},
        {"126 registers", read_with(1, 0, 126), "register count 126 out of range 1..=125"},
        {"no registers", read_with(1, 0, 0), "register count 0 out of range 1..=125"},
        {"count before range", read_with(1, 65535, 126), "register count 126 out of range 1..=125"},
        {"last register", read_with(1, 65535, 1), ""},
        {"past the last register", read_with(1, 65535, 2), "register range exceeds address 0xFFFF"},
        {"start beyond the address space", read_with(1, 65536, 1), "register range exceeds address 0xFFFF"},
        {"count carried as 65535", read_with(1, 0, 70000), "register count 65535 out of range 1..=125"},
        {"FC16 slave", write_with(0, 0, 1), "slave address 0 out of range 1..=247"},
        {"FC16 of 123", write_with(1, 0, 123), ""},
        {"FC16 of 124", write_with(1, 0, 124), "register count 124 out of range 1..=123"},
        {"FC16 of none", write_with(1, 0, 0), "register count 0 out of range 1..=123"},
        {"FC16 count carried as 65535", write_with(1, 0, 70000), "register count 65535 out of range 1..=123"},
        {"FC16 past the last register", write_with(1, 65534, 3), "register range exceeds address 0xFFFF"},
        {"FC16 to the last register", write_with(1, 65533, 3), ""},
    };
    for (const BuildCase& c : cases) EXPECT_EQ(c.build(), c.error) << c.what;
}

TEST(ModbusConfigMode, RequestCarriesDateAndSpacePaddedTexts) {
    const std::uint32_t date = 13 | 12 << 8 | 2026u << 16;
    const auto request = ConfigModeRequest::make(1, config_mode_on, date, "QELVA PWA", "AB", "pw1");
    ASSERT_TRUE(request.has_value());
    const Bytes frame = request->encode();
    // 58 bytes: four leading bytes, the four packed bytes built from date, 32 + 8 + 8 text bytes,
    // then 2 CRC bytes.
    ASSERT_EQ(frame.size(), 58u);
    Bytes expected = bytes("01 46 06 01 0D 0C 07 EA");
    // Each text is padded with spaces to its field width: 32, then 8, then 8.
    const std::string texts = std::string("QELVA PWA") + std::string(23, ' ') + "AB      " + "pw1     ";
    expected.insert(expected.end(), texts.begin(), texts.end());
    EXPECT_EQ(frame, with_crc(expected));
}

TEST(ModbusConfigMode, TextsMustBeAsciiAndFitTheirFields) {
    const std::string exactly32(32, 'x');
    const auto full = ConfigModeRequest::make(1, 1, 0, exactly32, "12345678", "abcdefgh");
    ASSERT_TRUE(full.has_value());
    // A text exactly as long as its field is taken without padding; the payload's first four bytes
    // come before the texts.
    EXPECT_EQ(std::string(full->payload().begin() + 4, full->payload().end()), exactly32 + "12345678abcdefgh");

    const std::vector<BuildCase> cases{
        {"33 characters", [] { return outcome(ConfigModeRequest::make(1, 1, 0, std::string(33, 'x'), "", "")); },
         "configured-by text of 33 bytes does not fit its 32-byte field"},
        {"initials", [] { return outcome(ConfigModeRequest::make(1, 1, 0, "", "123456789", "")); },
         "initials text of 9 bytes does not fit its 8-byte field"},
        {"password not ASCII", [] { return outcome(ConfigModeRequest::make(1, 1, 0, "", "", "p\xC3\xA4")); },
         "password text holds a byte above 0x7F"},
        {"slave first", [] { return outcome(ConfigModeRequest::make(0, 1, 0, std::string(33, 'x'), "", "")); },
         "slave address 0 out of range 1..=247"},
    };
    for (const BuildCase& c : cases) EXPECT_EQ(c.build(), c.error) << c.what;
}

struct AnswerCase {
    const char* what;
    Bytes answer;
    const char* error;
};

TEST(ModbusReadAnswer, ChecksLengthCrcSlaveExceptionFunctionAndByteCount) {
    const auto request = read(ReadFunction::InputRegisters, 0, 1);
    // The cases show the order of checks: length, CRC, slave, exception, function, byte count. For
    // the exception from slave 2, the slave mismatch is reported first.
    const std::vector<AnswerCase> cases{
        {"no answer", {}, "response length 0 bytes, expected 7"},
        {"damaged", bytes("01 04 02 12 34 B4 48"), "CRC mismatch: computed 0x47B4, received 0x48B4"},
        {"other slave", with_crc(bytes("02 04 02 12 34")), "response from slave 2, expected 1"},
        {"exception", with_crc(bytes("01 84 0B")), "Modbus exception 0x0B"},
        {"other function", with_crc(bytes("01 03 02 12 34")), "response function 0x03, expected 0x04"},
        {"byte count", with_crc(bytes("01 04 03 12 34")), "byte count 3, expected 2"},
        {"exception from the other slave", with_crc(bytes("02 84 02")), "response from slave 2, expected 1"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(outcome(request.parse_response(c.answer)), c.error) << c.what;

    // Register values are read high byte first, the Modbus order, so 12 34 gives 0x1234.
    const auto registers = read(ReadFunction::HoldingRegisters, 10, 2)
                               .parse_response(with_crc(bytes("01 03 04 12 34 AB CD")));
    ASSERT_TRUE(registers.has_value());
    EXPECT_EQ(*registers, (std::vector<std::uint16_t>{0x1234, 0xABCD}));
}

TEST(ModbusFc16Answer, MustEchoStartAndNumber) {
    const std::vector<std::uint16_t> values{1, 2};
    const auto request = WriteRegistersRequest::make(1, 0x0100, values).value();
    // The echoed start and count must both equal the request's; a mismatch in either gives the
    // same message.
    const std::vector<AnswerCase> cases{
        {"good", with_crc(bytes("01 10 01 00 00 02")), ""},
        {"other start", with_crc(bytes("01 10 01 01 00 02")), "write response does not echo the request"},
        {"other number", with_crc(bytes("01 10 01 00 00 01")), "write response does not echo the request"},
        {"exception", with_crc(bytes("01 90 04")), "Modbus exception 0x04"},
        {"other function", with_crc(bytes("01 06 01 00 00 02")), "response function 0x06, expected 0x10"},
        {"other slave", with_crc(bytes("03 10 01 00 00 02")), "response from slave 3, expected 1"},
        {"short", bytes("01 10 01 00 00"), "response length 5 bytes, expected 8"},
        {"exception too long", with_crc(bytes("01 90 04 00")), "response length 6 bytes, expected 5"},
    };
    for (const AnswerCase& c : cases) EXPECT_EQ(outcome(request.parse_response(c.answer)), c.error) << c.what;
}

TEST(ModbusConfigModeAnswer, TellsRefusalsExceptionsAndEchoes) {
    const auto on = ConfigModeRequest::make(1, config_mode_on, 0, "", "", "").value();
    const std::vector<AnswerCase> cases{
        {"wrong password", with_crc(bytes("01 C6 00 00 07")), "device refused: wrong password (status 0x07)"},
        {"other refusal", with_crc(bytes("01 C6 12 34 03")), "device refused the request (status 0x03)"},
        {"refusal from another slave", with_crc(bytes("02 C6 00 00 07")), "response from slave 2, expected 1"},
        {"damaged refusal", bytes("01 C6 00 00 07 00 00"), "CRC mismatch: computed 0x"},
        {"exception", with_crc(bytes("01 C6 01")), "Modbus exception 0x01"},
        {"mode off acknowledged to mode on", bytes("01 46 06 00 05 2C 8A"), "write response does not echo the request"},
        {"no acknowledgement byte", with_crc(bytes("01 46 06 01 04")), "write response does not echo the request"},
        {"other function", with_crc(bytes("01 45 06 01 05")), "response function 0x45, expected 0x46"},
        {"five bytes, not an exception", with_crc(bytes("01 46 06")), "response length 5 bytes, expected 7"},
        {"six bytes of an exception", with_crc(bytes("01 C6 01 00")), "response length 6 bytes, expected 5"},
        {"nothing", {}, "response length 0 bytes, expected 7"},
        {"one byte", bytes("01"), "response length 1 bytes, expected 7"},
    };
    for (const AnswerCase& c : cases) {
        const std::string got = outcome(on.parse_response(c.answer));
        // starts_with of "" is always true, so the emptiness test keeps an expected success from
        // matching any error.
        EXPECT_TRUE(got.starts_with(c.error) && (got.empty() == std::string_view(c.error).empty())) << c.what << ": " << got;
    }
}

// The device's side, which the simulator answers with, must read the request
// as the tool builds it and answer in the form the tool checks.
TEST(ModbusConfigModeDeviceSide, ReadsTheRequestAndAnswersAsTheToolExpects) {
    const std::uint32_t date = 13 | 12 << 8 | 2026u << 16;
    const auto on = ConfigModeRequest::make(7, config_mode_on, date, "QELVA PWA", "AB", "pw1").value();
    const Bytes frame = on.encode();
    // The device side must take apart the same frame the tool builds: slave, mode, a record of the
    // four packed bytes and the two leading texts, and the password on its own.
    const auto read = read_config_mode_request(frame);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->slave, 7);
    EXPECT_EQ(read->mode, config_mode_on);
    const std::string record = std::string("\x0D\x0C\x07\xEA") + "QELVA PWA" + std::string(23, ' ') + "AB      ";
    EXPECT_EQ(std::string(read->record.begin(), read->record.end()), record);
    // config_record_initials_at is the record offset where the initials field starts, so the
    // initials run to the record's end.
    EXPECT_EQ(std::string(read->record.begin() + config_record_initials_at, read->record.end()), "AB      ");
    EXPECT_EQ(std::string(read->password.begin(), read->password.end()), "pw1     ");

    // The simulator's accept and refuse frames are passed through the tool's own parser, tying
    // both sides to one form.
    EXPECT_EQ(on.parse_response(config_mode_accepted(7, config_mode_on)), (std::expected<void, ResponseError>{}));
    EXPECT_EQ(outcome(on.parse_response(config_mode_refused(7, config_mode_on, refused_wrong_password))),
              "device refused: wrong password (status 0x07)");

    Bytes other_subfunction = frame;
    // Changing only the byte after the function, a one-byte cut, or an ordinary read frame each
    // make the frame no configuration request.
    other_subfunction[2] = 0x07;
    for (const Bytes& not_one : {Bytes(frame.begin(), frame.end() - 1), other_subfunction, bytes("01 03 00 00 00 01")}) {
        EXPECT_FALSE(read_config_mode_request(not_one).has_value());
    }
}

TEST(ModbusResponseError, OnlyLengthAndCrcCountAsDamagedTransfers) {
    // A wrong length or CRC mismatch counts as a damaged transfer. An exception, a refusal or a
    // wrong slave do not, because those frames arrived intact.
    EXPECT_TRUE((ResponseError{WrongLength{81, 0}}.damaged_transfer()));
    EXPECT_TRUE((ResponseError{CrcMismatch{1, 2}}.damaged_transfer()));
    EXPECT_FALSE((ResponseError{SlaveException{2}}.damaged_transfer()));
    EXPECT_FALSE((ResponseError{Refused{7}}.damaged_transfer()));
    EXPECT_FALSE((ResponseError{WrongSlave{1, 2}}.damaged_transfer()));
}

}  // namespace
}  // namespace qelva::modbus
