/*
 * Turns a decoded Value into its JSON form and reads a raw integer back out of such JSON. to_json
 * dispatches on the variant through a set of lambdas merged by overloaded. Floats go through
 * float_json, which keeps the shortest single-precision text. raw_number_of accepts a bare
 * integer, an Enum object's "raw", or a top-level boolean.
 */
#include "engine/devices/value.hpp"

#include <cmath>

#include "engine/core/hex.hpp"
#include "engine/devices/detail/number_text.hpp"

namespace qelva::devices {

namespace {

nlohmann::json float_json(float v) {
    // JSON has no NaN or infinity, so these become null.
    if (!std::isfinite(v)) return nullptr;
    // Shortest single-precision text read as a double: 0.1f becomes 0.1, not
    // 0.10000000149011612.
    auto parsed = nlohmann::json::parse(detail::shortest_text(v), nullptr, false);
    double d = parsed.is_number() ? parsed.get<double>() : static_cast<double>(v);
    // A zero takes its sign from v, so -0.0f comes out as -0.0 whatever the parsed text gave.
    if (d == 0) d = std::signbit(v) ? -0.0 : 0.0;
    return d;
}

// Merges the lambdas into one visitor, so that std::visit picks the overload that matches the held
// alternative.
template <class... F>
struct overloaded : F... {
    using F::operator()...;
};
// clang 16 does not deduce an aggregate's template arguments by itself.
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace

nlohmann::json to_json(const Value& value) {
    return std::visit(
        overloaded{
            [](const Unsigned& v) -> nlohmann::json { return v.value; },
            [](const Signed& v) -> nlohmann::json { return v.value; },
            [](const Float& v) -> nlohmann::json { return float_json(v.value); },
            [](const Bool& v) -> nlohmann::json { return v.value; },
            [](const Enum& v) -> nlohmann::json {
                // An Enum becomes, for example, {"raw": 7, "value": null} when 7 has no name, or
                // {"raw": 2, "value": "volt"} when it does.
                nlohmann::json out = nlohmann::json::object();
                out["raw"] = v.raw;
                out["value"] = v.name ? nlohmann::json(*v.name) : nlohmann::json(nullptr);
                return out;
            },
            [](const Text& v) -> nlohmann::json { return v.value; },
            [](const Bytes& v) -> nlohmann::json { return core::hex_text(v.value); },
            [](const Invalid& v) -> nlohmann::json {
                nlohmann::json out = nlohmann::json::object();
                out["invalid"] = core::hex_text(v.bytes);
                return out;
            },
            [](const Hidden&) -> nlohmann::json { return "***"; },
        },
        value);
}

// Examples: 5 gives 5, {"raw": 3, "value": "x"} gives 3, true gives 1, and 2.5, "x", {} and
// {"raw": true} give nothing.
std::optional<std::int64_t> raw_number_of(const nlohmann::json& value) {
    const nlohmann::json* number = &value;
    if (value.is_object()) {
        auto raw = value.find("raw");
        if (raw == value.end()) return std::nullopt;
        number = &*raw;
    }
    if (number->is_number_integer()) return number->get<std::int64_t>();
    // number == &value holds only when value was not an object, so a boolean is accepted at top
    // level but not as the "raw" of an object.
    if (number->is_boolean() && number == &value) return number->get<bool>() ? 1 : 0;
    return std::nullopt;
}

}  // namespace qelva::devices
