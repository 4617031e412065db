/*
 * Builds engine flows for the tools. Each factory resolves the device argument to a candidate list
 * through flows::candidates and passes that function's refusal on unchanged. Otherwise it wraps
 * the matching flow coroutine in an api::Flow whose lambda keeps its own copy of the list.
 */
#pragma once
// The reading flows as the engine's interface creates them: built-in devices
// only, an unknown id refused with "unknown device '{id}'".
#include <expected>
#include <optional>
#include <string>

#include "engine/api/flow.hpp"
#include "engine/flows/flows.hpp"
#include "engine/flows/identify.hpp"

namespace qelva::tools {

inline std::expected<api::Flow, std::string> make_identify(std::optional<std::string> device) {
    auto list = flows::candidates(device);
    if (!list) return std::unexpected(list.error());
    return api::Flow([list = *list](core::Io io) { return flows::identify_flow(io, list); });
}

inline std::expected<api::Flow, std::string> make_read(std::optional<std::string> device, bool with_secrets) {
    auto list = flows::candidates(device);
    if (!list) return std::unexpected(list.error());
    return api::Flow([list = *list, with_secrets](core::Io io) { return flows::read_flow(io, list, with_secrets); });
}

inline std::expected<api::Flow, std::string> make_read_live(const std::string& device) {
    auto list = flows::candidates(device);
    if (!list) return std::unexpected(list.error());
    // The live read works on one device, so only the first candidate is captured.
    const flows::Dev dev = list->front();
    return api::Flow([dev](core::Io io) { return flows::read_live_flow(io, dev); });
}

}  // namespace qelva::tools
