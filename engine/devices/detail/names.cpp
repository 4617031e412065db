/*
 * Parses hex, identifier and default-value text from description files. Each bad input becomes
 * either a LoadError located at the caller's path through fail_at, or a plain false from the
 * predicate forms.
 */
#include "engine/devices/detail/names.hpp"

#include <bit>

#include "engine/devices/detail/load_check.hpp"

namespace qelva::devices::detail {

std::expected<std::uint32_t, LoadError> hex(std::string_view path, std::string_view text) {
    const auto bad = [&] {
        return fail_at(path, in_quotes(text) + " is not a hex string like 0x1F (upper case)");
    };
    // Needs the exact prefix "0x" and at least one digit after it, so "0x", "0X1F" and "1F" all
    // fail; lower-case digits fail in the loop below.
    if (text.size() < 3 || !text.starts_with("0x")) return bad();
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : text.substr(2)) {
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else return bad();
        // Keep scanning after an overflow: a bad digit later still makes the
        // text malformed, which is the more precise message.
        if (!overflow) {
            // Accumulating in 64 bits lets the value pass 0xFFFFFFFF once without wrapping:
            // "0x100000000" reaches 0x100000000 and sets the flag, and later digits are no longer
            // added.
            value = value * 16 + digit;
            if (value > 0xFFFFFFFFull) overflow = true;
        }
    }
    if (overflow) return fail_at(path, in_quotes(text) + " does not fit into 32 bits");
    return static_cast<std::uint32_t>(value);
}

std::expected<std::uint16_t, LoadError> hex_u16(std::string_view path, std::string_view text) {
    auto v = hex(path, text);
    if (!v) return std::unexpected(v.error());
    // hex reports malformed text first, and only a valid 32-bit value is tested here, so "0x10000"
    // (65536) gets the 16-bit message.
    if (*v > 0xFFFF) return fail_at(path, in_quotes(text) + " does not fit into 16 bits");
    return static_cast<std::uint16_t>(*v);
}

bool is_ident(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name.substr(1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

std::expected<void, LoadError> check_ident(std::string_view path, std::string_view name) {
    if (is_ident(name)) return {};
    return fail_at(path, in_quotes(name) + " is not a lowerCamelCase identifier");
}

bool is_value_name(std::string_view name) {
    if (name.empty() || name[0] < 'a' || name[0] > 'z') return false;
    for (char c : name.substr(1)) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

std::expected<std::string, std::string> default_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    // A number keeps its JSON text, so 3 becomes "3"; null, arrays and objects get the message
    // instead.
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number()) return value.dump();
    return std::unexpected("default must be a string, number or boolean");
}

// std::countr_zero(0) is 32, so a zero mask gives 0 instead; 0x0F00 gives 8.
unsigned trailing_zeros(std::uint32_t mask) { return mask == 0 ? 0 : static_cast<unsigned>(std::countr_zero(mask)); }

}  // namespace qelva::devices::detail
