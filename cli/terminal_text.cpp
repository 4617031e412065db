/*
 * Copies text to the output one UTF-8 sequence at a time. utf8_length measures the sequence at the
 * front, is_control picks out C0, DEL and two-byte C1 characters, and escape_bytes writes bytes as
 * \xNN in lowercase hex. A valid, printable sequence is kept whole. A bad lead or a broken
 * sequence escapes only its first byte, so the walk resumes at the next byte.
 */
#include "cli/terminal_text.hpp"

#include <cstdint>

namespace qelva::cli {

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t utf8_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    // A sequence cut short by the end of the text is invalid; checking this first keeps byte(i)
    // inside the view.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no characters.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 80 decodes to 0, which is below least[3] = 0x800, so it is refused as overlong.
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    return length;
}

bool is_control(std::string_view character) {
    const auto lead = static_cast<std::uint8_t>(character[0]);
    if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F: CSI (U+009B) and its kin start escape sequences too.
    return character.size() == 2 && lead == 0xC2 && static_cast<std::uint8_t>(character[1]) < 0xA0;
}

void escape_bytes(std::string& out, std::string_view bytes) {
    constexpr char digits[] = "0123456789abcdef";
    for (const char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        out += "\\x";
        out += digits[b >> 4];
        out += digits[b & 0x0F];
    }
}

}  // namespace

std::string terminal_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t length = utf8_length(text);
        // For E2 82 41, E2 and then 82 are each escaped on their own, and A is kept.
        const std::string_view character = text.substr(0, length == 0 ? 1 : length);
        if (length == 0 || is_control(character)) escape_bytes(out, character);
        else out += character;
        text.remove_prefix(character.size());
    }
    return out;
}

}  // namespace qelva::cli
