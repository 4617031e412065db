#include "engine/api/flow.hpp"

namespace qelva::api {

std::expected<std::string, std::string> Flow::start() { return answer(session_.start()); }

std::expected<std::string, std::string> Flow::resume(std::string_view event, std::span<const std::uint8_t> bytes,
                                                     std::string_view errorText) {
    // An unknown event is refused before anything else, so the flow still
    // waits for the same step and can be resumed again.
    std::optional<core::Reply> reply = core::Reply::from_event(event, bytes, errorText);
    if (!reply) return std::unexpected("unknown reply '" + std::string(event) + "'");
    return answer(session_.resume(std::move(*reply)));
}

std::size_t Flow::expectedLen(std::span<const std::uint8_t> received) const {
    return session_.expected_len(received);
}

std::optional<WritePlan> Flow::takePlan() {
    if (!succeeded_) return std::nullopt;
    return plans_->take();
}

std::expected<std::string, std::string> Flow::answer(std::expected<core::Outcome, std::string> outcome) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (const auto* result = std::get_if<core::FlowResult>(&*outcome)) succeeded_ = result->has_value();
    return core::step_json(*outcome);
}

}  // namespace qelva::api
