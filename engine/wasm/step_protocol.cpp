/*
 * Renders a flow's outcomes as JSON text for the page. Both entry points pass the flow's outcome
 * through one converter, and resumption first turns the event name into a typed reply.
 */
#include "engine/wasm/step_protocol.hpp"

namespace qelva::wasm {

namespace {

std::expected<std::string, std::string> as_json(std::expected<core::Outcome, std::string> outcome) {
    // A refusal by the flow keeps its own text unchanged; only a real outcome is rendered as JSON.
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return core::step_json(*outcome);
}

}  // namespace

std::expected<std::string, std::string> start_json(api::Flow& flow) { return as_json(flow.start()); }

std::expected<std::string, std::string> resume_json(api::Flow& flow, std::string_view event,
                                                    std::span<const std::uint8_t> bytes, std::string_view error_text) {
    std::optional<core::Reply> reply = core::Reply::from_event(event, bytes, error_text);
    if (!reply) return std::unexpected("unknown reply '" + std::string(event) + "'");
    return as_json(flow.resume(std::move(*reply)));
}

}  // namespace qelva::wasm
