#include "engine/api/flow.hpp"

namespace qelva::api {

std::expected<core::Outcome, std::string> Flow::start() { return noted(session_.start()); }

std::expected<core::Outcome, std::string> Flow::resume(core::Reply reply) {
    return noted(session_.resume(std::move(reply)));
}

std::size_t Flow::expectedLen(std::span<const std::uint8_t> received) const {
    return session_.expected_len(received);
}

std::optional<WritePlan> Flow::takePlan() {
    if (!succeeded_) return std::nullopt;
    return plans_->take();
}

// Remembers whether the flow ended with success: only then is its plan handed out.
std::expected<core::Outcome, std::string> Flow::noted(std::expected<core::Outcome, std::string> outcome) {
    if (outcome) {
        if (const auto* result = std::get_if<core::FlowResult>(&*outcome)) succeeded_ = result->has_value();
    }
    return outcome;
}

}  // namespace qelva::api
