/*
 * Wraps the engine's flows as api::Flow callables for the command line. Each looks up candidate
 * descriptions among the built-in and built-in Modbus devices and returns that lookup's error when
 * it fails; otherwise a lambda holding the candidates runs the flow later with the Io it is given.
 * The catalogue text and the factory calls answer directly, with no flow.
 */
#include "cli/engine_calls.hpp"

#include "engine/devices/catalogue.hpp"
#include "engine/flows/flows.hpp"
#include "engine/flows/identify.hpp"

namespace qelva::cli {
namespace {

std::expected<flows::Candidates, std::string> candidates(const std::optional<std::string>& device) {
    std::optional<std::string_view> id;
    // Without a device the id stays empty and flows::candidates chooses among all built-in
    // devices.
    if (device) id = *device;
    return flows::candidates(id, devices::builtin(), devices::builtin_modbus());
}

}  // namespace

std::expected<api::Flow, std::string> identify_flow(const std::optional<std::string>& device) {
    auto found = candidates(device);
    if (!found) return std::unexpected(found.error());
    // The candidates are moved into the closure, so the flow owns them after this function
    // returns.
    return api::Flow([c = std::move(*found)](core::Io io) { return flows::identify_flow(io, c); });
}

std::expected<api::Flow, std::string> read_flow(const std::optional<std::string>& device, bool with_secrets) {
    auto found = candidates(device);
    if (!found) return std::unexpected(found.error());
    return api::Flow(
        [c = std::move(*found), with_secrets](core::Io io) { return flows::read_flow(io, c, with_secrets); });
}

std::expected<api::Flow, std::string> read_live_flow(const std::string& device) {
    auto found = candidates(device);
    if (!found) return std::unexpected(found.error());
    // Only the first candidate is used for a live read.
    return api::Flow([dev = found->front()](core::Io io) { return flows::read_live_flow(io, dev); });
}

std::optional<std::string> device_description(const std::string& device) {
    auto text = devices::source_json(device);
    if (!text) return std::nullopt;
    return std::string(*text);
}

// The factory list is always empty, and factory_config always refuses, naming the device.
std::string factory_devices() { return "[]"; }

std::expected<std::string, std::string> factory_config(const std::string& device, const std::optional<std::string>&) {
    return std::unexpected("no factory settings for " + device);
}

}  // namespace qelva::cli
