/*
 * Moves values between the engine's JSON documents and EditValue, compares edits, and writes
 * numbers as text. A field is reached through "blocks", the block name, "fields" and the field
 * name. A field stored as an object holds a "raw" number and a "value" name; other fields hold
 * plain JSON scalars, read by edit_value_of.
 */
#include "engine/rules/values.hpp"

#include <charconv>
#include <cmath>

#include "engine/devices/detail/number_text.hpp"

namespace qelva::rules {

// Rounds to 15 significant digits by printing and parsing back, so 0.1 + 0.2 and 0.3 yield the
// same double. Non-finite numbers and a failed print or parse return n unchanged.
double tidy(double n) {
    if (!std::isfinite(n)) return n;
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::general, 15);
    if (ec != std::errc{}) return n;
    return devices::detail::parse_decimal(std::string_view(buf, static_cast<std::size_t>(end - buf))).value_or(n);
}

// Numbers are equal when they match exactly or after tidy; a number never equals a value of
// another kind, and the other alternatives compare with ==.
bool same_value(const EditValue& a, const EditValue& b) {
    if (const auto* x = std::get_if<double>(&a)) {
        const auto* y = std::get_if<double>(&b);
        return y && (*x == *y || tidy(*x) == tidy(*y));
    }
    return a == b;
}

// An object field gives its "value" name, or the empty EditValue when it has none (a null value,
// for example); a missing field gives nothing.
std::optional<EditValue> plain_value(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_object()) {
        auto name = value->find("value");
        if (name != value->end() && name->is_string()) return EditValue{name->get<std::string>()};
        return EditValue{};
    }
    return edit_value_of(*value);
}

// Objects give their "raw" number, and booleans count as 1 or 0; strings, null and an object
// without a numeric raw give nothing.
std::optional<double> raw_number(const nlohmann::json* value) {
    if (!value) return std::nullopt;
    if (value->is_object()) {
        auto raw = value->find("raw");
        if (raw != value->end() && raw->is_number()) return raw->get<double>();
        return std::nullopt;
    }
    if (value->is_number()) return value->get<double>();
    if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<EditValue> edit_value_of(const nlohmann::json& value) {
    // Null maps to the empty EditValue; arrays and objects give nothing.
    if (value.is_null()) return EditValue{};
    if (value.is_number()) return EditValue{value.get<double>()};
    if (value.is_string()) return EditValue{value.get<std::string>()};
    if (value.is_boolean()) return EditValue{value.get<bool>()};
    return std::nullopt;
}

nlohmann::json to_json(const EditValue& value) {
    if (const auto* n = std::get_if<double>(&value)) {
        // Whole numbers stay integers in JSON, as the engine's documents hold them.
        if (std::isfinite(*n) && std::trunc(*n) == *n && std::fabs(*n) < 9.0e15) {
            return nlohmann::json(static_cast<std::int64_t>(*n));
        }
        return nlohmann::json(*n);
    }
    if (const auto* s = std::get_if<std::string>(&value)) return nlohmann::json(*s);
    if (const auto* b = std::get_if<bool>(&value)) return nlohmann::json(*b);
    return nlohmann::json(nullptr);
}

std::string number_text(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    // -0.0 compares equal to 0 as well, so it is written "0".
    if (n == 0) return "0";
    char buf[512];
    const double magnitude = std::fabs(n);
    // Plain notation for every number a field holds; exponents only where
    // plain digits would run very long.
    const auto format = magnitude >= 1e-6 && magnitude < 1e21 ? std::chars_format::fixed : std::chars_format::scientific;
    // With no precision, to_chars writes the shortest digits that read back to n, such as
    // "0.30000000000000004". Plain notation is used from 1e-6 up to below 1e21, and scientific
    // notation outside that span.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, format);
    if (ec != std::errc{}) return "0";
    return std::string(buf, end);
}

std::optional<double> parse_number(std::string_view text) { return devices::detail::parse_decimal(text); }

std::optional<std::string> document_device(const nlohmann::json& document) {
    if (!document.is_object()) return std::nullopt;
    auto device = document.find("device");
    if (device == document.end() || !device->is_string()) return std::nullopt;
    return device->get<std::string>();
}

// Returns a pointer into the document, valid only while the document is unchanged, or nullptr when
// any level is missing or is not an object.
const nlohmann::json* document_value(const nlohmann::json& document, std::string_view block, std::string_view field) {
    if (!document.is_object()) return nullptr;
    auto blocks = document.find("blocks");
    if (blocks == document.end() || !blocks->is_object()) return nullptr;
    auto b = blocks->find(block);
    if (b == blocks->end() || !b->is_object()) return nullptr;
    auto fields = b->find("fields");
    if (fields == b->end() || !fields->is_object()) return nullptr;
    auto f = fields->find(field);
    return f == fields->end() ? nullptr : &*f;
}

}  // namespace qelva::rules
