/*
 * Checks a device id and variant name from the command line against the engine's factory device
 * list. An unknown name is answered with a near match, or with the full list of known names.
 * catalogue parses that list afresh on each call and groups the entries by device.
 * check_device_variant first checks the id, then checks the variant against that device's group.
 * check_catalogue_names decides which of the two checks a command needs.
 */
#include "cli/catalogue_names.hpp"

#include <vector>

#include <nlohmann/json.hpp>

#include "cli/nearest_names.hpp"
#include "engine/api/engine.hpp"

namespace qelva::cli {

namespace {

struct CatalogueDevice {
    std::string id;
    std::vector<std::string> variants;
};

// The built-in devices and their variants as the engine lists them.
std::vector<CatalogueDevice> catalogue() {
    std::vector<CatalogueDevice> devices;
    for (const auto& entry : nlohmann::json::parse(api::factoryDevices())) {
        const std::string id = entry.at("device").get<std::string>();
        // A new group starts whenever the id differs from the previous entry's, so the entries of
        // one device are expected to be adjacent.
        if (devices.empty() || devices.back().id != id) devices.push_back({id, {}});
        // A variant that is not a string, such as null, adds nothing. A device listed only that
        // way ends up with no variants.
        if (entry.at("variant").is_string()) devices.back().variants.push_back(entry.at("variant").get<std::string>());
    }
    return devices;
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// "; did you mean 'x'?" when a name is near, else "; one of: a, b, c".
std::string suggestion(std::string_view given, const std::vector<std::string>& known, std::string_view kind) {
    std::string near = did_you_mean(given, known);
    // did_you_mean gives an empty string when no name is near; only then is the full list offered.
    if (!near.empty()) return near;
    return "; known " + std::string(kind) + ": " + name_list(known);
}

}  // namespace

std::expected<void, std::string> check_device_id(std::string_view device) {
    std::vector<std::string> ids;
    for (const auto& d : catalogue()) {
        if (d.id == device) return {};
        ids.push_back(d.id);
    }
    // The error names the nearest ids, or all of them, built from the ids collected while
    // searching.
    return std::unexpected("unknown device " + in_quotes(device) + suggestion(device, ids, "devices"));
}

std::expected<void, std::string> check_device_variant(std::string_view device, std::optional<std::string_view> variant) {
    if (auto known = check_device_id(device); !known) return known;
    for (const auto& d : catalogue()) {
        if (d.id != device) continue;
        // A device without variants accepts only an absent variant. A device with variants
        // requires one of its own, compared exactly.
        if (d.variants.empty()) {
            if (variant) return std::unexpected(d.id + " has no variants, got " + in_quotes(*variant));
            return {};
        }
        if (!variant) return std::unexpected(d.id + " needs a variant: " + name_list(d.variants));
        for (const auto& name : d.variants) {
            if (name == *variant) return {};
        }
        return std::unexpected(d.id + " has no variant " + in_quotes(*variant) + suggestion(*variant, d.variants, "variants"));
    }
    return {};
}

std::expected<void, std::string> check_catalogue_names(const Invocation& inv) {
    // An empty device means none was given, so there is nothing to check.
    if (inv.device.empty()) return {};
    switch (inv.command) {
        // factory-config and fields take a variant and check the pair. Every other command checks
        // the id only, even when a variant was given.
        case Command::factory_config:
        case Command::fields: {
            std::optional<std::string_view> variant;
            if (inv.variant) variant = *inv.variant;
            return check_device_variant(inv.device, variant);
        }
        default:
            return check_device_id(inv.device);
    }
}

}  // namespace qelva::cli
