#pragma once
// Runs the flows the way the application does, through the flow driver, over
// a link to a simulator built from a capture of docs/captures/. The link
// records every step it is asked to carry out (sleeps through the clock), so
// tests see the exact sequence of opens, sleeps, discards and exchanges, and
// it can damage or drop chosen answers.
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/hex.hpp"
#include "engine/sim/sim.hpp"
#include "host/driver/drive_flow.hpp"
#include "host/driver/sim_link.hpp"
#include "engine/api/engine.hpp"

namespace qelva::flows::testing {

inline std::string source_file(const std::string& path) {
    std::ifstream in(std::string(QELVA_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline sim::Sim capture_sim(const std::string& file) {
    auto sim = sim::Sim::from_capture(source_file("docs/captures/" + file));
    EXPECT_TRUE(sim.has_value()) << file;
    return sim ? std::move(*sim) : sim::Sim(sim::PrSim{}, sim::ModbusSim{});
}

inline sim::Sim silent_sim() { return sim::Sim(sim::PrSim{}, sim::ModbusSim{}); }

// What a test does to the answer of one exchange (counted from 1).
using Fault = std::function<std::expected<host::Bytes, std::string>(host::Bytes answer)>;

// A CRC error: the last byte of the answer flipped.
inline Fault damaged() {
    return [](host::Bytes answer) -> std::expected<host::Bytes, std::string> {
        if (!answer.empty()) answer.back() ^= 0xFF;
        return answer;
    };
}

class RecordingLink : public host::Link {
public:
    explicit RecordingLink(sim::Sim sim) : sim_(std::move(sim)) {}

    std::vector<std::string> steps;
    std::map<int, Fault> faults;  // by exchange number, from 1

    sim::Sim& sim() { return sim_.sim(); }
    int exchanges() const { return exchanges_; }

    // Sleeps reach the link's record through this clock.
    host::Clock clock() {
        return {[] { return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::hours(8)); }, [] { return std::chrono::nanoseconds(0); },
                [this](std::chrono::milliseconds ms) { steps.push_back("sleep " + std::to_string(ms.count())); }};
    }

    bool instant() const override { return false; }
    std::expected<void, std::string> open(std::uint32_t baud, bool rts, bool dtr) override {
        steps.push_back("open " + std::to_string(baud) + (rts ? " rts" : "") + (dtr ? " dtr" : ""));
        return {};
    }
    std::expected<host::Bytes, std::string> discard() override {
        steps.push_back("discard");
        return host::Bytes{};
    }
    std::expected<host::Bytes, std::string> transact(std::span<const std::uint8_t> request,
                                                     const host::ExpectedLen& expected_len,
                                                     std::uint32_t timeout_ms) override {
        steps.push_back("transact " + core::hex_text(request) + " /" + std::to_string(timeout_ms) + " ms, expect " +
                        std::to_string(expected_len({})));
        auto answer = sim_.transact(request, expected_len, timeout_ms);
        const auto fault = faults.find(++exchanges_);
        if (fault != faults.end()) return fault->second(std::move(*answer));
        return answer;
    }
    std::expected<void, std::string> close() override { return {}; }

private:
    host::SimLink sim_;
    int exchanges_ = 0;
};

struct Run {
    host::Outcome outcome;
    std::string log;
};

inline Run drive(std::expected<api::Flow, std::string> flow, RecordingLink& link) {
    EXPECT_TRUE(flow.has_value()) << (flow ? "" : flow.error());
    if (!flow) return {std::unexpected(host::FlowFailure{"refused", "refused", std::nullopt}), ""};
    const host::Clock clock = link.clock();
    host::TraceLog log(clock);
    auto outcome = host::drive_flow(*flow, link, log, host::SkipBackup{}, clock);
    EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error());
    if (!outcome) return {std::unexpected(host::FlowFailure{outcome.error(), "driver", std::nullopt}), log.text()};
    return {*outcome, log.text()};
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
