/*
 * Drives a flow step by step for tests, answering each transact step from a simulator unless a
 * fault is set for that transact's index. Open, discard, sleep, note and save-backup steps get
 * fixed replies. Sleeps and unanswered transacts advance a simulated clock, and every step,
 * exchange, note and backup is recorded in the FlowRun. A fault can fail the line, drop the
 * answer, damage its CRC or answer with a refusal, and the applied variants let the simulator act
 * on the request first.
 */
#include "engine/flows/tests/fault_driver.hpp"

#include <gtest/gtest.h>

#include "engine/core/crc16.hpp"

namespace qelva::flows::faults {

namespace {

// PR requests are told apart from Modbus ones by their first two bytes and a minimum length.
bool is_pr(std::span<const std::uint8_t> request) {
    return request.size() >= 9 && request[0] == 0x01 && (request[1] == 0x11 || request[1] == 0x81);
}

// Low byte first, the Modbus order.
std::vector<std::uint8_t> with_crc_le(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// High byte first, the order used here for PR answers.
std::vector<std::uint8_t> with_crc_be(std::vector<std::uint8_t> frame) {
    const std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

std::vector<std::uint8_t> refusal(std::span<const std::uint8_t> request) {
    if (is_pr(request)) {
        // The header echoed with another location: the device answered something else.
        std::vector<std::uint8_t> echo(request.begin(), request.begin() + 7);
        // Flipping one bit of the location makes the echo differ from the request.
        echo[2] ^= 0x20;
        return with_crc_be(std::move(echo));
    }
    // This function gets an exception answer that keeps its two following bytes; every other
    // Modbus request gets an exception with the function's high bit set.
    if (request.size() >= 4 && request[1] == 0x46) {
        return with_crc_le({request[0], 0xC6, request[2], request[3], 0x07});
    }
    return with_crc_le({request[0], static_cast<std::uint8_t>(request[1] | 0x80), 0x04});
}

}  // namespace

const char* fault_name(Fault fault) {
    switch (fault) {
        case Fault::fail: return "fail";
        case Fault::fail_applied: return "fail_applied";
        case Fault::drop: return "drop";
        case Fault::drop_applied: return "drop_applied";
        case Fault::corrupt_crc: return "corrupt_crc";
        case Fault::refuse: return "refuse";
    }
    // Reached only by a value outside the enum.
    return "?";
}

std::vector<std::string> FlowRun::kinds() const {
    std::vector<std::string> out;
    // A step without a "do" key gives an empty kind.
    for (const auto& step : steps) out.push_back(step.value("do", ""));
    return out;
}

bool FlowRun::has_step(const std::string& kind) const {
    for (const auto& step : steps) {
        if (step.value("do", "") == kind) return true;
    }
    return false;
}

std::vector<std::uint8_t> FaultDriver::answer(std::size_t index, std::span<const std::uint8_t> request,
                                              bool& failed) {
    // Cleared first so that an unfaulted transact reports success.
    failed = false;
    auto found = faults_.find(index);
    if (found == faults_.end()) return sim_->handle(request);
    switch (found->second) {
        case Fault::fail: failed = true; return {};
        // The simulator takes the request before the line fails, so the device changed although
        // the flow saw no answer.
        case Fault::fail_applied: sim_->handle(request); failed = true; return {};
        case Fault::drop: return {};
        case Fault::drop_applied: sim_->handle(request); return {};
        case Fault::corrupt_crc: {
            auto answer = sim_->handle(request);
            // Flipping bits of the last byte, part of the CRC, makes the answer fail its check; an
            // empty answer stays empty.
            if (!answer.empty()) answer.back() ^= 0x5A;
            return answer;
        }
        case Fault::refuse: return refusal(request);
    }
    return {};
}

FlowRun FaultDriver::run(api::Flow& flow) {
    FlowRun run;
    // Only transact steps are counted; faults and the hook are keyed by this index.
    std::size_t transacts = 0;
    auto turn = flow.start();
    // The 10,000-turn guard turns a flow that never ends into a test failure.
    for (int guard = 0; guard < 10000; ++guard) {
        if (!turn) {
            ADD_FAILURE() << "engine refused a call: " << turn.error();
            return run;
        }
        if (const auto* result = std::get_if<core::FlowResult>(&*turn)) {
            run.done = core::done_json(*result);
            return run;
        }
        const core::Step& step = std::get<core::Step>(*turn);
        run.steps.push_back(step.to_json());
        core::Reply reply = core::Reply::noted();
        if (std::holds_alternative<core::Step::Open>(step.kind)) {
            reply = core::Reply::opened();
        } else if (std::holds_alternative<core::Step::Discard>(step.kind)) {
            reply = core::Reply::discarded();
        } else if (const auto* sleep = std::get_if<core::Step::Sleep>(&step.kind)) {
            now_ms_ += sleep->ms;
            reply = core::Reply::slept();
        } else if (const auto* note = std::get_if<core::Step::Note>(&step.kind)) {
            run.notes.push_back(note->text);
            reply = core::Reply::noted();
        } else if (const auto* save = std::get_if<core::Step::SaveBackup>(&step.kind)) {
            run.backups.push_back(save->bytes);
            // Every save-backup step gets the same configured event and text as its reply.
            reply = *core::Reply::from_event(backup_event_, {}, backup_text_);
        } else {
            const auto& transact = std::get<core::Step::Transact>(step.kind);
            const std::size_t index = transacts++;
            // The hook sees the simulator before this transact is answered, so a test can change
            // device state between exchanges.
            if (hook_) hook_(index, *sim_);
            // The exchange is stamped with the clock before any timeout is added.
            run.exchanges.push_back({transact.bytes, now_ms_});
            bool failed = false;
            auto answer = this->answer(index, transact.bytes, failed);
            if (failed) {
                reply = core::Reply::failed("line down");
            } else {
                // An empty answer costs the full timeout on the simulated clock.
                if (answer.empty()) now_ms_ += transact.timeout_ms;
                reply = core::Reply::received(std::move(answer));
            }
        }
        turn = flow.resume(std::move(reply));
    }
    ADD_FAILURE() << "flow did not end";
    return run;
}

}  // namespace qelva::flows::faults
