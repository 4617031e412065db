/*
 * Reads a saved trace log into request and answer pairs. parse_capture goes line by line, takes
 * the bytes after " TX " as the pending request and pairs the bytes after " RX " with it.
 * parse_bytes splits on blanks and stops at a token opening with "[". parse_token reads one hex
 * byte, or "**" for an unknown one. Any malformed byte fails the whole parse.
 */
#include "engine/sim/capture.hpp"

namespace qelva::sim {

std::string_view message(CaptureError error) {
    switch (error) {
        case CaptureError::RxWithoutTx: return "RX without TX";
        case CaptureError::HexByte: return "hex byte";
    }
    // Reached only for a value outside the enumeration's named cases.
    return "hex byte";
}

namespace {

// No '\n' here: lines are already split on it.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// -1 stands for a byte of unknown value.
std::expected<int, CaptureError> parse_token(std::string_view token) {
    if (token == "**") return -1;
    // A leading '+' is dropped, so "+1F" reads 0x1F; a lone "+" is empty and refused.
    if (token.starts_with('+')) token.remove_prefix(1);
    if (token.empty()) return std::unexpected(CaptureError::HexByte);
    unsigned value = 0;
    for (char c : token) {
        int digit = hex_value(c);
        if (digit < 0) return std::unexpected(CaptureError::HexByte);
        value = value * 16 + static_cast<unsigned>(digit);
        // Leading zeros are allowed ("00A"), so only the value is bounded.
        if (value > 0xFF) return std::unexpected(CaptureError::HexByte);
    }
    return static_cast<int>(value);
}

// The bytes after the marker, up to the first token that opens a bracket
// (the trace log's "[49 B]" byte count).
std::expected<std::vector<CapturedByte>, CaptureError> parse_bytes(std::string_view rest) {
    std::vector<CapturedByte> bytes;
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && is_space(rest[i])) ++i;
        std::size_t start = i;
        while (i < rest.size() && !is_space(rest[i])) ++i;
        // Only blanks remained after the last token.
        if (start == i) break;
        std::string_view token = rest.substr(start, i - start);
        if (token.starts_with('[')) break;
        auto byte = parse_token(token);
        if (!byte) return std::unexpected(byte.error());
        bytes.push_back(*byte < 0 ? CapturedByte{} : CapturedByte{static_cast<std::uint8_t>(*byte)});
    }
    return bytes;
}

}  // namespace

std::expected<std::vector<Exchange>, CaptureError> parse_capture(std::string_view text) {
    std::vector<Exchange> exchanges;
    std::optional<std::vector<std::uint8_t>> pending;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Accepts CRLF line ends as well as LF.
        if (line.ends_with('\r')) line.remove_suffix(1);

        // " TX " is looked for first, so a line with both markers counts as a request.
        if (auto tx = line.find(" TX "); tx != std::string_view::npos) {
            auto bytes = parse_bytes(line.substr(tx + 4));
            if (!bytes) return std::unexpected(bytes.error());
            std::vector<std::uint8_t> request;
            request.reserve(bytes->size());
            // Unrecorded request bytes become 0x00.
            for (CapturedByte b : *bytes) request.push_back(b.value_or(0x00));
            // A newer request replaces one still waiting for its answer.
            pending = std::move(request);
        } else if (auto rx = line.find(" RX "); rx != std::string_view::npos) {
            auto bytes = parse_bytes(line.substr(rx + 4));
            if (!bytes) return std::unexpected(bytes.error());
            if (!pending) return std::unexpected(CaptureError::RxWithoutTx);
            exchanges.push_back(Exchange{std::move(*pending), std::move(*bytes)});
            // Each answer uses up its request, so two answer lines in a row fail with RxWithoutTx.
            pending.reset();
        }
    }
    return exchanges;
}

}  // namespace qelva::sim
