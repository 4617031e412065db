#pragma once
// Runs the flows the way a host does, step by step, over a line to a
// simulator built from a capture of docs/captures/. The line records every
// step it is asked to carry out, so tests see the exact sequence of opens,
// sleeps, discards and exchanges, and it can damage or drop chosen answers.
// Engine tests need no host code: with typed steps the drive loop is a few
// lines (the host's driver has its own tests and the shared driver table).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/api/engine.hpp"
#include "engine/core/hex.hpp"
#include "engine/core/tests/file_text.hpp"
#include "engine/sim/sim.hpp"

namespace qelva::flows::testing {

inline std::string source_file(const std::string& path) {
    return qelva::test::file_text(std::string(QELVA_SOURCE_DIR) + "/" + path);
}

inline sim::Sim capture_sim(const std::string& file) {
    auto sim = sim::Sim::from_capture(source_file("docs/captures/" + file));
    EXPECT_TRUE(sim.has_value()) << file;
    return sim ? std::move(*sim) : sim::Sim(sim::PrSim{}, sim::ModbusSim{});
}

inline sim::Sim silent_sim() { return sim::Sim(sim::PrSim{}, sim::ModbusSim{}); }

// What a test does to the answer of one exchange (counted from 1): another
// answer, or the host's failure text.
using Fault = std::function<std::expected<core::Bytes, std::string>(core::Bytes answer)>;

// A CRC error: the last byte of the answer flipped.
inline Fault damaged() {
    return [](core::Bytes answer) -> std::expected<core::Bytes, std::string> {
        if (!answer.empty()) answer.back() ^= 0xFF;
        return answer;
    };
}

// Carries out the steps of one flow against a simulator: every step is
// recorded, every sleep too (nothing waits), backups are skipped and notes
// are kept.
class RecordingLink {
public:
    explicit RecordingLink(sim::Sim sim) : sim_(std::move(sim)) {}

    std::vector<std::string> steps;
    std::vector<std::string> notes;
    std::map<int, Fault> faults;  // by exchange number, from 1

    sim::Sim& sim() { return sim_; }
    int exchanges() const { return exchanges_; }

    core::Reply carry_out(const core::Step& step, const api::Flow& flow) {
        if (const auto* open = std::get_if<core::Step::Open>(&step.kind)) {
            steps.push_back("open " + std::to_string(open->baud) + (open->rts ? " rts" : "") + (open->dtr ? " dtr" : ""));
            return core::Reply::opened();
        }
        if (std::holds_alternative<core::Step::Discard>(step.kind)) {
            steps.push_back("discard");
            return core::Reply::discarded();
        }
        if (const auto* sleep = std::get_if<core::Step::Sleep>(&step.kind)) {
            steps.push_back("sleep " + std::to_string(sleep->ms));
            return core::Reply::slept();
        }
        if (const auto* note = std::get_if<core::Step::Note>(&step.kind)) {
            notes.push_back(note->text);
            return core::Reply::noted();
        }
        if (std::holds_alternative<core::Step::SaveBackup>(step.kind)) return core::Reply::skipped();
        const auto& transact = std::get<core::Step::Transact>(step.kind);
        steps.push_back("transact " + core::hex_text(transact.bytes) + " /" + std::to_string(transact.timeout_ms) +
                        " ms, expect " + std::to_string(flow.expectedLen({})));
        core::Bytes answer = sim_.handle(transact.bytes);
        const auto fault = faults.find(++exchanges_);
        if (fault == faults.end()) return core::Reply::received(std::move(answer));
        auto faulty = fault->second(std::move(answer));
        if (!faulty) return core::Reply::failed(faulty.error());
        return core::Reply::received(std::move(*faulty));
    }

private:
    sim::Sim sim_;
    int exchanges_ = 0;
};

struct Run {
    core::FlowResult outcome;
};

inline Run drive(std::expected<api::Flow, std::string> flow, RecordingLink& link) {
    EXPECT_TRUE(flow.has_value()) << (flow ? "" : flow.error());
    if (!flow) return {std::unexpected(core::FlowError::device("refused: " + flow.error()))};
    auto turn = flow->start();
    while (turn) {
        if (auto* result = std::get_if<core::FlowResult>(&*turn)) return {std::move(*result)};
        turn = flow->resume(link.carry_out(std::get<core::Step>(*turn), *flow));
    }
    ADD_FAILURE() << "engine refused a call: " << turn.error();
    return {std::unexpected(core::FlowError::device("engine refused: " + turn.error()))};
}

// A failed flow's code and message, to compare at once.
inline std::pair<std::string, std::string> failure(const core::FlowResult& result) {
    if (result) return {"ok", result->dump()};
    return {std::string(result.error().code_name()), result.error().message()};
}

// The result as the shared case table records it: {"ok"} or {"code", "error"}.
inline nlohmann::json result_json(const core::FlowResult& result) {
    nlohmann::json out = core::done_json(result);
    out.erase("done");
    return out;
}

// Only the exchanges of a step record.
inline std::vector<std::string> exchanges_of(const std::vector<std::string>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps) {
        if (step.starts_with("transact ")) out.push_back(step);
    }
    return out;
}

}  // namespace qelva::flows::testing
