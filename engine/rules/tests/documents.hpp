#pragma once
// Configurations for the rules' tests: factory settings of the built-in
// devices with some fields replaced, and descriptions changed in one key.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/devices/catalogue.hpp"
#include "engine/devices/factory.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::rules::test {

using nlohmann::json;

inline constexpr std::string_view b2b = "ZADUDI-2DOZ-2OZU-ZAZ";
inline constexpr std::string_view b1a = "ZUREZI-RIZ-ERI";

inline json factory(std::string_view device, std::optional<std::string_view> variant = std::nullopt) {
    if (device == "ra9202" && !variant) variant = b2b;
    auto doc = devices::factory_config(device, variant);
    EXPECT_TRUE(doc) << doc.error();
    return doc ? *doc : json::object();
}

// `doc` with some fields of one block replaced.
inline json with_fields(json doc, std::string_view block, const json& fields) {
    for (const auto& [id, value] : fields.items()) doc["blocks"][std::string(block)]["fields"][id] = value;
    return doc;
}

inline Parameters params(const json& doc) {
    auto p = parameters(doc);
    EXPECT_TRUE(p) << p.error();
    return p ? std::move(*p) : Parameters(*Description::of("ve3114"), json::object());
}

inline const ParamField& field(const Parameters& p, std::string_view key) {
    static const ParamField none{};
    const ParamField* f = p.field(key);
    EXPECT_NE(f, nullptr) << "no parameter " << key;
    return f ? *f : none;
}

// A built-in PR description with one field of a layout changed (keys keep
// the order they are given in); the model lives as long as the test program.
inline const devices::PrDevice& changed_pr(std::string_view device, std::string_view layout, std::string_view field,
                                         const nlohmann::ordered_json& patch) {
    auto text = nlohmann::ordered_json::parse(*devices::source_json(device));
    for (auto& f : text["layouts"][std::string(layout)]) {
        if (f["id"] == field) {
            for (const auto& [key, value] : patch.items()) {
                if (value.is_null()) f.erase(key);
                else f[key] = value;
            }
        }
    }
    auto loaded = devices::PrDevice::from_json(text.dump());
    EXPECT_TRUE(loaded) << loaded.error().text();
    static std::vector<std::unique_ptr<devices::PrDevice>> kept;
    kept.push_back(std::make_unique<devices::PrDevice>(loaded ? std::move(*loaded) : *devices::by_id(device)));
    return *kept.back();
}

}  // namespace qelva::rules::test
