/*
 * Builds the engine's flows and passes the catalogue, factory and simulator calls through to the
 * devices and sim code. Each flow constructor first resolves its devices with flows::candidates,
 * so an unknown device is refused before a Flow exists. What it resolved is then moved into a
 * lambda, which runs later with the core::Io the host supplies.
 */
#include "engine/api/engine.hpp"

#include "engine/api/json_text.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/devices/factory.hpp"
#include "engine/flows/flows.hpp"
#include "engine/flows/identify.hpp"

namespace qelva::api {

std::expected<Flow, std::string> identify(std::optional<std::string_view> device) {
    auto list = flows::candidates(device);
    if (!list) return std::unexpected(std::move(list.error()));
    // The candidate list is moved into the lambda, so the flow keeps its own copy and every run
    // uses the same list.
    return Flow([list = std::move(*list)](core::Io io) { return flows::identify_flow(io, list); });
}

std::expected<Flow, std::string> read(std::optional<std::string_view> device, bool withSecrets) {
    auto list = flows::candidates(device);
    if (!list) return std::unexpected(std::move(list.error()));
    // withSecrets is captured by value alongside the list and passed on unchanged.
    return Flow(
        [list = std::move(*list), withSecrets](core::Io io) { return flows::read_flow(io, list, withSecrets); });
}

std::expected<Flow, std::string> readLive(std::string_view device, std::optional<std::string_view> config) {
    auto list = flows::candidates(device);
    if (!list) return std::unexpected(std::move(list.error()));
    // Without a config, held stays a null JSON value; a config that parses but is not an object is
    // refused before any flow is made.
    nlohmann::json held;
    if (config) {
        auto parsed = parse_json_object("config", *config);
        if (!parsed) return std::unexpected(std::move(parsed.error()));
        held = std::move(*parsed);
    }
    // Only the first candidate is used, since the live flow reads a single device.
    return Flow([dev = list->front(), held = std::move(held)](core::Io io) {
        return flows::read_live_flow(io, dev, held);
    });
}

std::optional<std::string_view> deviceDescription(std::string_view device) { return devices::source_json(device); }

std::string factoryDevices() { return json_text(devices::factory_devices()); }

std::expected<std::string, std::string> factoryConfig(std::string_view device,
                                                      std::optional<std::string_view> variant) {
    auto doc = devices::factory_config(device, variant);
    // The factory refusal's message passes on unchanged; a document is returned as text.
    if (!doc) return std::unexpected(std::move(doc.error()));
    return json_text(*doc);
}

std::expected<sim::Sim, std::string> makeSim(std::string_view capture) { return sim::Sim::from_capture(capture); }

}  // namespace qelva::api
