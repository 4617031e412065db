#pragma once
// Configurations for the records' tests: factory settings of the built-in
// devices with some fields replaced.
#include <optional>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/devices/factory.hpp"

namespace qelva::records::test {

using nlohmann::json;

inline json factory(std::string_view device, std::optional<std::string_view> variant = std::nullopt) {
    if (device == "ra9202" && !variant) variant = "ZADUDI-2DOZ-2OZU-ZAZ";
    auto doc = devices::factory_config(device, variant);
    EXPECT_TRUE(doc) << doc.error();
    return doc ? *doc : json::object();
}

// `doc` with some fields of one block replaced.
inline json with_fields(json doc, std::string_view block, const json& fields) {
    for (const auto& [id, value] : fields.items()) doc["blocks"][std::string(block)]["fields"][id] = value;
    return doc;
}

// The text between the first `from` and the next `to` after it; empty when absent.
inline std::string_view between(std::string_view text, std::string_view from, std::string_view to) {
    const auto start = text.find(from);
    if (start == std::string_view::npos) return {};
    const auto end = text.find(to, start + from.size());
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace qelva::records::test
