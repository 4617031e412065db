/*
 * Turns the user interface's text arguments into write and restore flows. The device id is looked
 * up in the catalogue, `sets` is parsed into key/text pairs, and both are packed into options that
 * a Flow captures by value. When the flow runs, flows::prepare_write or flows::prepare_restore
 * does the device work and hands its plan to a callback that wraps it in a WritePlan and puts it
 * into the PlanStore. commitWrite captures a copy of such a plan's flows::Plan.
 */
#include "engine/api/write_flows.hpp"

#include "engine/api/json_text.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/flows/write.hpp"

namespace qelva::api {

// Errors of parse_json_object pass through as they are. After that, the first value that is not a
// JSON string ends the parse, so {"a":"1","b":2} is refused with a message naming b, and no pairs
// are returned.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> parse_sets(std::string_view sets) {
    auto value = parse_json_object("sets", sets);
    if (!value) return std::unexpected(std::move(value.error()));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, item] : value->items()) {
        if (!item.is_string()) {
            return std::unexpected("sets: " + key + " is not text: " +
                                   json_text(item));
        }
        pairs.emplace_back(key, item.get<std::string>());
    }
    return pairs;
}

namespace {

// devices::by_id is asked before devices::modbus_by_id, so an id known to both resolves to the
// first one's description.
std::expected<flows::Dev, std::string> catalogue_device(std::string_view device) {
    if (const auto* pr = devices::by_id(device)) return flows::Dev(*pr);
    if (const auto* modbus = devices::modbus_by_id(device)) return flows::Dev(*modbus);
    return std::unexpected("unknown device '" + std::string(device) + "'");
}

}  // namespace

std::expected<Flow, std::string> prepareWrite(std::string_view device, std::string_view block, std::string_view sets,
                                              std::string_view tool, std::uint8_t day, std::uint8_t month,
                                              std::uint16_t year) {
    // The device is checked before `sets`, so a call wrong in both reports only the unknown
    // device.
    auto dev = catalogue_device(device);
    if (!dev) return std::unexpected(std::move(dev.error()));
    auto pairs = parse_sets(sets);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    // The views are copied into owned strings, because the flow runs after this call returns and
    // the caller's text may be gone by then.
    flows::WriteOptions options{std::move(*pairs), std::string(block), std::string(tool), day, month, year};
    return prepareWrite(*dev, std::move(options));
}

Flow prepareWrite(flows::Dev device, flows::WriteOptions options) {
    return Flow([device, options = std::move(options)](core::Io io, PlanStore& plans) {
        return flows::prepare_write(io, device, options,
                                    [&plans](flows::Plan plan) { plans.put(WritePlan(std::move(plan))); });
    });
}

std::expected<Flow, std::string> prepareRestore(std::string_view device, std::string_view file,
                                                std::optional<std::string_view> block,
                                                std::span<const std::uint8_t> bytes, std::string_view tool,
                                                std::uint8_t day, std::uint8_t month, std::uint16_t year) {
    auto dev = catalogue_device(device);
    if (!dev) return std::unexpected(std::move(dev.error()));
    // An absent block stays std::nullopt and a present one is copied; the backup bytes are copied
    // into core::Bytes for the same reason as the strings.
    flows::RestoreOptions options{std::string(file),
                                  block ? std::optional<std::string>(*block) : std::nullopt,
                                  core::Bytes(bytes.begin(), bytes.end()),
                                  std::string(tool),
                                  day,
                                  month,
                                  year};
    return prepareRestore(*dev, std::move(options));
}

Flow prepareRestore(flows::Dev device, flows::RestoreOptions options) {
    return Flow([device, options = std::move(options)](core::Io io, PlanStore& plans) {
        return flows::prepare_restore(io, device, options,
                                      [&plans](flows::Plan plan) { plans.put(WritePlan(std::move(plan))); });
    });
}

Flow commitWrite(const WritePlan& plan) {
    // The flows::Plan is copied into the lambda, so the WritePlan passed in may be dropped or
    // reused while the commit runs; the commit needs no PlanStore.
    return Flow([plan = plan.plan()](core::Io io) { return flows::commit_write(io, plan); });
}

}  // namespace qelva::api
