/*
 * Checks the PR request types against worked telegrams. ReadRequest and WriteRequest are built
 * with make, which validates location, address and length; encode gives the frame to send, and
 * parse_response checks an answer for length, then CRC, then header echo. A shared helper proves
 * that answer_len asks for the whole answer from the first byte on, so a link reading a stream
 * stops only at a complete frame. CRC-16 is checked on its own against the standard Modbus check
 * value, and with_crc turns headers into valid answers for the error cases.
 */
#include "engine/core/pr.hpp"

#include <gtest/gtest.h>

#include "engine/core/crc16.hpp"
#include "engine/core/tests/test_bytes.hpp"

namespace qelva::pr {
namespace {

using test::bytes;

// PR frames carry their CRC high byte first.
Bytes with_crc(Bytes frame) {
    // The CRC covers every byte already in the frame and is appended high byte first: a CRC of
    // 0xAB86 adds AB then 86, as at the end of the read answer below.
    const std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc));
    return frame;
}

TEST(Crc16, MatchesTheModbusCheckValue) {
    const std::string_view check = "123456789";
    const Bytes data(check.begin(), check.end());
    // Any CRC-16/MODBUS implementation must give 0x4B37 for the nine ASCII digits; another value
    // means a wrong polynomial, start value or bit order.
    EXPECT_EQ(core::crc16(data), 0x4B37);
}

// The answer must be collected whole: the expectation is constant, so a link
// stops only once every byte has arrived; a prefix or a trailing byte is a
// wrong length, never a silently shortened or extended answer.
template <class Request>
void expect_complete_only_when_whole(const Request& request, const Bytes& answer) {
    // n runs from 0 to one less than the size, so every proper prefix, the empty one included, is
    // tried: for an 11-byte answer that is lengths 0 to 10, each expected to give WrongLength{11,
    // n}.
    for (std::size_t n = 0; n < answer.size(); ++n) {
        const std::span<const std::uint8_t> prefix(answer.data(), n);
        EXPECT_EQ(request.answer_len(prefix), answer.size()) << "after " << n << " bytes";
        const auto parsed = request.parse_response(prefix);
        ASSERT_FALSE(parsed.has_value());
        EXPECT_EQ(parsed.error(), (ResponseError{WrongLength{answer.size(), n}}));
    }
    // Only the whole answer counts, and one byte more is refused by its length rather than parsed
    // from its first bytes.
    EXPECT_EQ(request.answer_len(answer), answer.size());
    Bytes trailing = answer;
    trailing.push_back(0x00);
    const auto parsed = request.parse_response(trailing);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message(),
              "response length " + std::to_string(answer.size() + 1) + " bytes, expected " +
                  std::to_string(answer.size()));
}

// One row of a worked read: a label, the inputs to make, the expected frame and optionally an
// answer with the data bytes it must yield, all as hex text read by bytes.
struct ReadExample {
    const char* what;
    std::uint8_t location;
    std::uint32_t address;
    std::uint16_t length;
    const char* request;
    const char* answer;  // empty when the example shows none
    const char* data;
};

class WorkedReadExample : public testing::TestWithParam<ReadExample> {};

TEST_P(WorkedReadExample, EncodesAndParsesByteForByte) {
    const ReadExample& c = GetParam();
    const auto request = ReadRequest::make(c.location, c.address, c.length);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->encode(), bytes(c.request));
    // An answer is the 7 header bytes echoed, then the data, then 2 CRC bytes: for 2 data bytes
    // that is 11, the size of the third row's answer.
    EXPECT_EQ(request->answer_len(), c.length + 9u);
    // The first two rows only fix the request encoding, so they stop here.
    if (std::string_view(c.answer).empty()) return;
    const Bytes answer = bytes(c.answer);
    const auto data = request->parse_response(answer);
    ASSERT_TRUE(data.has_value()) << data.error().message();
    EXPECT_EQ(*data, bytes(c.data));
    expect_complete_only_when_whole(*request, answer);
}

// Only the third row has an answer: the request's first seven bytes echoed, the two data bytes 02
// 92 and a new CRC.
INSTANTIATE_TEST_SUITE_P(
    Pr, WorkedReadExample,
    testing::Values(ReadExample{"32 at 0x80 of location 3", 3, 0x80, 32, "01 11 60 00 80 00 20 B9 88", "", ""},
                    ReadExample{"64 at 0x1FF80 of location 2", 2, 0x1FF80, 64, "01 11 41 FF 80 00 40 82 04", "", ""},
                    ReadExample{"2 at 0 of location 3", 3, 0, 2, "01 11 60 00 00 00 02 48 09",
                                "01 11 60 00 00 00 02 02 92 AB 86", "02 92"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PrWrite, WorkedExampleEncodesAndParsesByteForByte) {
    const Bytes data{0x01};
    const auto request = WriteRequest::make(1, 0x10A, data);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->encode(), bytes("01 81 20 01 0A 00 01 01 E7 E9"));
    // The answer to a write echoes the seven header bytes without the data and adds its own CRC,
    // so it is 9 bytes while the request is 10.
    const Bytes answer = bytes("01 81 20 01 0A 00 01 28 74");
    EXPECT_TRUE(request->parse_response(answer).has_value());
    expect_complete_only_when_whole(*request, answer);
}

TEST(PrWrite, LengthBytesHoldTheNumberOfDataBytes) {
    const Bytes data(300, 0xAA);
    const auto request = WriteRequest::make(3, 0x1FFFFF, data);
    ASSERT_TRUE(request.has_value());
    const Bytes frame = request->encode();
    // 7 header bytes plus 300 data bytes plus 2 CRC bytes give 309.
    ASSERT_EQ(frame.size(), 309u);
    // 300 is 0x012C, written high byte first into bytes 5 and 6, so the length field counts data
    // bytes and reaches past 255.
    EXPECT_EQ(frame[5], 0x01);
    EXPECT_EQ(frame[6], 0x2C);
    EXPECT_EQ(frame[2], 0x7F);  // location 3 and the top five address bits
    // The valid answer is the frame's first seven bytes with a CRC, which shows that the echo
    // covers the header and not the 300 data bytes.
    const Bytes answer = with_crc(Bytes(frame.begin(), frame.begin() + 7));
    EXPECT_TRUE(request->parse_response(answer).has_value());
}

// One set of inputs given to both builders; for a write, length becomes a buffer of that many zero
// bytes.
struct BuildCase {
    std::uint32_t location;
    std::uint32_t address;
    std::size_t length;
    const char* error;  // "" when the request is built
};

class BuildingARequest : public testing::TestWithParam<BuildCase> {};

TEST_P(BuildingARequest, ChecksLocationThenAddressThenLength) {
    const BuildCase& c = GetParam();
    // Both builders must agree: both succeed, or both fail with the identical message, so a write
    // with no data reports the read-length message too.
    const auto read = ReadRequest::make(c.location, c.address, c.length);
    const Bytes data(c.length, 0x00);
    const auto write = WriteRequest::make(c.location, c.address, data);
    if (std::string_view(c.error).empty()) {
        EXPECT_TRUE(write.has_value());
        EXPECT_TRUE(read.has_value());
        return;
    }
    ASSERT_FALSE(write.has_value());
    EXPECT_EQ(write.error().message(), c.error);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message(), c.error);
}

// The rows fix the order of checks: with location 8, address 0x200000 and length 0 all wrong, only
// the location is named, and with address 0xFFFFFFFF and length 0 the address wins. Location 259
// is reported as 259, not as a smaller value. 65536 is refused with the same message as 0, while
// 65535 and location 7 with address 0x1FFFFF are accepted.
INSTANTIATE_TEST_SUITE_P(
    Pr, BuildingARequest,
    testing::Values(BuildCase{7, 0x1FFFFF, 1, ""}, BuildCase{0, 0, 65535, ""},
                    BuildCase{8, 0, 1, "location 8 out of range 0..=7"},
                    BuildCase{8, 0x200000, 0, "location 8 out of range 0..=7"},
                    BuildCase{259, 0, 1, "location 259 out of range 0..=7"},
                    BuildCase{0, 0x200000, 1, "address 0x200000 out of range 0..=0x1FFFFF"},
                    BuildCase{0, 0xFFFFFFFF, 0, "address 0xFFFFFFFF out of range 0..=0x1FFFFF"},
                    BuildCase{0, 0, 0, "read length must not be zero"},
                    BuildCase{0, 0, 65536, "read length must not be zero"}));

struct AnswerCase {
    const char* what;
    std::uint32_t address;
    std::uint16_t length;
    Bytes answer;
    const char* error;
};

class CheckingAReadAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(CheckingAReadAnswer, ReportsTheFirstFailure) {
    const AnswerCase& c = GetParam();
    // Every row reads from location 3, so each valid header starts 01 11 60 as in the worked read.
    const auto request = ReadRequest::make(3, c.address, c.length);
    ASSERT_TRUE(request.has_value());
    const auto parsed = request->parse_response(c.answer);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(parsed.error().message(), c.error) << c.what;
}

// Each row breaks a rule where the order matters: a wrong length is reported before anything is
// decoded, a bad CRC before a wrong echo even when byte 4 also differs, and an echo mismatch names
// the first differing header byte with the value sent and the value received. with_crc gives the
// echo rows a valid CRC so the echo check is reached.
INSTANTIATE_TEST_SUITE_P(
    Pr, CheckingAReadAnswer,
    testing::Values(
        AnswerCase{"no answer", 0, 2, {}, "response length 0 bytes, expected 11"},
        AnswerCase{"short", 0, 2, bytes("01 11 60 00 00 00 02 02"), "response length 8 bytes, expected 11"},
        AnswerCase{"damaged last byte", 0, 2, bytes("01 11 60 00 00 00 02 02 92 AB 87"),
                   "CRC mismatch: computed 0xAB86, received 0xAB87"},
        AnswerCase{"damaged data and wrong echo: the CRC is checked first", 0, 2,
                   bytes("01 11 60 00 01 00 02 02 92 AB 86"), "CRC mismatch: computed 0x6BBB, received 0xAB86"},
        AnswerCase{"another address echoed", 0x80, 2, with_crc(bytes("01 11 60 00 81 00 02 02 92")),
                   "header echo differs at byte 4: sent 0x80, received 0x81"},
        AnswerCase{"another length echoed", 0, 5, with_crc(bytes("01 11 60 00 00 00 06 01 02 03 04 05")),
                   "header echo differs at byte 6: sent 0x05, received 0x06"},
        AnswerCase{"a write answer to a read", 0, 2, with_crc(bytes("01 81 60 00 00 00 02 02 92")),
                   "header echo differs at byte 1: sent 0x11, received 0x81"}));

TEST(PrWrite, AnswerIsCheckedForLengthCrcAndEcho) {
    const Bytes data{0x01, 0x02};
    const auto request = WriteRequest::make(1, 0x10A, data);
    ASSERT_TRUE(request.has_value());
    // Eight bytes are one short of the 9-byte write answer, reported before any CRC is computed.
    EXPECT_EQ(request->parse_response(bytes("01 81 20 01 0A 00 02 00")).error().message(),
              "response length 8 bytes, expected 9");
    const Bytes good = with_crc(bytes("01 81 20 01 0A 00 02"));
    Bytes damaged = good;
    // Byte 7 is the CRC high byte, so one flipped bit there must give a CRC mismatch and not an
    // echo mismatch.
    damaged[7] ^= 0x01;
    EXPECT_TRUE(request->parse_response(damaged).error().is<CrcMismatch>());
    EXPECT_TRUE(request->parse_response(good).has_value());
    // The echo carries the number of data bytes, not the answer's length.
    EXPECT_EQ(request->parse_response(with_crc(bytes("01 81 20 01 0A 00 01"))).error(),
              (ResponseError{EchoMismatch{6, 0x02, 0x01}}));
}

// damaged_transfer separates lost or damaged bytes from a frame the device did send: a wrong
// length or bad CRC counts as damaged, while a correctly framed answer with another header does
// not.
TEST(PrResponseError, OnlyAnEchoMismatchMeansTheDeviceAnswered) {
    EXPECT_TRUE((ResponseError{WrongLength{11, 0}}.damaged_transfer()));
    EXPECT_TRUE((ResponseError{CrcMismatch{1, 2}}.damaged_transfer()));
    EXPECT_FALSE((ResponseError{EchoMismatch{4, 0x80, 0x81}}.damaged_transfer()));
}

}  // namespace
}  // namespace qelva::pr
