#include "engine/core/session.hpp"

namespace qelva::core {

nlohmann::json done_json(const FlowResult& result) {
    if (result) return {{"done", true}, {"ok", *result}};
    nlohmann::json done{{"done", true}, {"error", result.error().message()}, {"code", result.error().code_name()}};
    if (const auto& state = result.error().state()) done["state"] = state->code_name();
    return done;
}

std::string step_json(const Outcome& outcome) {
    const nlohmann::json value = std::holds_alternative<Step>(outcome)
                                     ? std::get<Step>(outcome).to_json()
                                     : done_json(std::get<FlowResult>(outcome));
    // Texts from devices need not be valid UTF-8; they must not stop the flow.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        task_.reset();  // the old frame goes before the slot it refers to
        slot_ = std::move(other.slot_);
        maker_ = std::move(other.maker_);
        task_ = std::move(other.task_);
        started_ = other.started_;
    }
    return *this;
}

std::expected<Outcome, std::string> Session::start() { return run(); }

std::expected<Outcome, std::string> Session::resume(Reply reply) {
    if (finished()) return std::unexpected(std::string(refusal_finished));
    slot_->reply = std::move(reply);  // replaces a reply nobody took
    return run();
}

std::size_t Session::expected_len(std::span<const std::uint8_t> received) const {
    return slot_ && slot_->expectation ? slot_->expectation(received) : 0;
}

std::expected<Outcome, std::string> Session::run() {
    if (finished()) return std::unexpected(std::string(refusal_finished));
    std::coroutine_handle<> next;
    if (!started_) {
        started_ = true;
        next = task_->handle_;
    } else if (slot_->waiting && slot_->reply) {
        next = std::exchange(slot_->waiting, {});
    } else {
        // Waiting without a reply (start() again while a step is out), or
        // suspended on something that posted nothing into this slot.
        return std::unexpected(std::string(refusal_foreign_await));
    }
    next.resume();

    if (task_->handle_.done()) {
        FlowResult result = std::move(*task_->handle_.promise().result);
        task_.reset();
        slot_->waiting = {};
        return Outcome{std::move(result)};
    }
    if (slot_->step) {
        Step step = std::move(*slot_->step);
        slot_->step.reset();
        return Outcome{std::move(step)};
    }
    return std::unexpected(std::string(refusal_foreign_await));
}

}  // namespace qelva::core
