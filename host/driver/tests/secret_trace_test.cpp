// No secret in any trace, in either direction: real flows (identify, read,
// plan and commit a write) run through the driver against simulators of
// docs/captures/, and the trace holds none of the device's passwords and no
// CRC of a frame that carries one. The page's driver is held to the same
// through the engine module (ui/src/engine/secrets.test.ts).
#include <gtest/gtest.h>

#include "engine/api/engine.hpp"
#include "engine/core/hex.hpp"
#include "engine/core/tests/file_text.hpp"
#include "host/driver/drive_flow.hpp"
#include "host/driver/sim_link.hpp"

namespace qelva::host {
namespace {

std::string capture(const std::string& file) {
    return qelva::test::file_text(std::string(QELVA_SOURCE_DIR) + "/docs/captures/" + file);
}

// The simulator's link, keeping every frame as it crossed the line.
class WitnessLink final : public SimLink {
public:
    using SimLink::SimLink;
    std::vector<Bytes> frames;  // request, answer, request, ...

    std::expected<Bytes, std::string> transact(std::span<const std::uint8_t> request, const ExpectedLen& expected_len,
                                               std::uint32_t timeout_ms) override {
        auto answer = SimLink::transact(request, expected_len, timeout_ms);
        frames.emplace_back(request.begin(), request.end());
        frames.push_back(*answer);
        return answer;
    }
};

// What a run left in the trace, and on the line.
struct Traced {
    std::vector<std::string> lines;  // the TX and RX lines, hex only
    std::vector<Bytes> frames;
    std::string text;
};

// Runs the flows one after another, each with a trace log of its own (the
// lines restart at every open), and keeps every TX and RX line.
class Recording {
public:
    explicit Recording(const std::string& capture_file) : link_(*sim::Sim::from_capture(capture(capture_file))) {}

    core::FlowResult drive(api::Flow& flow) {
        TraceLog log;
        link_.frames.clear();
        auto result = drive_flow(flow, link_, log, SkipBackup{});
        EXPECT_TRUE(result) << result.error();
        traced.text += log.text();
        for (const std::string& line : log.lines()) {
            const auto at = line.find(line.find(" TX ") != std::string::npos ? " TX " : " RX ");
            if (at == std::string::npos || line.find(" -- ") != std::string::npos) continue;
            std::string hex = line.substr(at + 4);
            hex = hex.substr(0, hex.find("  ["));
            traced.lines.push_back(hex);
        }
        traced.frames.insert(traced.frames.end(), link_.frames.begin(), link_.frames.end());
        return result ? std::move(*result) : core::FlowResult(nullptr);
    }

    // Plans the write of `sets` to `block` and commits the plan, as the page
    // does; the commit's result.
    core::FlowResult write(std::string_view device, std::string_view block, std::string_view sets) {
        api::Flow planning = *api::prepareWrite(device, block, sets, "QELVA test", 13, 12, 2026);
        EXPECT_TRUE(drive(planning));
        auto plan = planning.takePlan();
        EXPECT_TRUE(plan);
        if (!plan) return core::FlowResult(nullptr);
        api::Flow commit = api::commitWrite(*plan);
        return drive(commit);
    }

    Traced traced;

private:
    WitnessLink link_;
};

// Every frame that carried `secret` in clear is in the trace with the secret
// and the CRC masked, and the secret is nowhere in it.
void expect_masked(const Traced& traced, const std::vector<Bytes>& secrets) {
    ASSERT_EQ(traced.lines.size(), traced.frames.size());
    int masked_frames = 0;
    for (std::size_t i = 0; i < traced.frames.size(); ++i) {
        const std::string clear = core::hex_text(traced.frames[i]);
        bool holds_secret = false;
        for (const Bytes& secret : secrets) holds_secret |= clear.find(core::hex_text(secret)) != std::string::npos;
        if (!holds_secret) continue;
        ++masked_frames;
        EXPECT_TRUE(traced.lines[i].ends_with("** **")) << "frame " << i << " keeps its CRC: " << traced.lines[i];
    }
    EXPECT_GT(masked_frames, 0);
    for (const Bytes& secret : secrets) {
        EXPECT_EQ(traced.text.find(core::hex_text(secret)), std::string::npos) << core::hex_text(secret);
    }
}

Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(SecretTrace, ARozovizIdentifyAndWriteTracesNoPasswordAndNoCrcOfAMaskedFrame) {
    Recording run("rozoviz-password.txt");
    api::Flow identify = *api::identify("rozOviz");
    ASSERT_TRUE(run.drive(identify));
    const auto written = run.write("rozOviz", "config", R"({"dampingFactor":"7"})");
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_NE(run.traced.text.find(" TX 01 46 06 01 "), std::string::npos);  // the configuration mode was traced
    expect_masked(run.traced, {ascii("7392"), ascii("C418"), ascii("F0A9")});
}

TEST(SecretTrace, AMaskedTraceStillLoadsAsACaptureAndServesAWrite) {
    Recording recorded("rozoviz-password.txt");
    ASSERT_TRUE(recorded.write("rozOviz", "config", R"({"dampingFactor":"7"})"));

    // The simulator does not know the password it never saw, and takes any.
    auto replayed = sim::Sim::from_capture(recorded.traced.text);
    ASSERT_TRUE(replayed) << replayed.error();
    SimLink link(std::move(*replayed));
    TraceLog log;
    api::Flow again = *api::prepareWrite("rozOviz", "config", R"({"dampingFactor":"9"})", "QELVA test", 14, 12, 2026);
    auto planned = drive_flow(again, link, log, SkipBackup{});
    ASSERT_TRUE(planned && *planned) << log.text();
    api::Flow write = api::commitWrite(*again.takePlan());
    auto written = drive_flow(write, link, log, SkipBackup{});
    ASSERT_TRUE(written);
    EXPECT_TRUE(*written) << written->error().message();
}

TEST(SecretTrace, AVe3114ReadAndWriteTracesNoPasswordAndNoCrcOfAMaskedFrame) {
    Recording run("ve3114.txt");
    api::Flow reading = *api::read("ve3114", true);
    const auto read = run.drive(reading);
    ASSERT_TRUE(read);
    // The read result holds the password (7319) on request; the trace never does.
    ASSERT_EQ((*read)["blocks"]["config"]["fields"]["password"], 7319);
    const auto written = run.write("ve3114", "config", R"({"contrast":"4"})");
    ASSERT_TRUE(written) << written.error().message();
    expect_masked(run.traced, {Bytes{0x97, 0x1C}});
}

// The simulator's link with a line that mangles every answer holding the
// ve3114's password: the flow's secret ranges no longer fall on it.
class MisshapingLink final : public SimLink {
public:
    enum class Fault { stray_byte, echo, short_answer, long_answer };
    MisshapingLink(sim::Sim sim, Fault fault) : SimLink(std::move(sim)), fault_(fault) {}
    std::vector<Bytes> mangled;  // the answers that held it, as the line delivered them

    std::expected<Bytes, std::string> transact(std::span<const std::uint8_t> request, const ExpectedLen& expected_len,
                                               std::uint32_t timeout_ms) override {
        Bytes answer = *SimLink::transact(request, expected_len, timeout_ms);
        if (core::hex_text(answer).find("97 1C") == std::string::npos) return answer;
        switch (fault_) {
            case Fault::stray_byte: answer.insert(answer.begin(), 0x00); break;
            case Fault::echo: answer.insert(answer.begin(), request.begin(), request.end()); break;
            case Fault::short_answer: answer.pop_back(); break;
            case Fault::long_answer: answer.push_back(0x55); break;
        }
        mangled.push_back(answer);
        return answer;
    }

private:
    Fault fault_;
};

TEST(SecretTrace, AnAnswerShiftedOrCutByTheLineTracesNoPasswordAndNoCrcOverIt) {
    using Fault = MisshapingLink::Fault;
    for (Fault fault : {Fault::stray_byte, Fault::echo, Fault::short_answer, Fault::long_answer}) {
        SCOPED_TRACE(static_cast<int>(fault));
        MisshapingLink link(*sim::Sim::from_capture(capture("ve3114.txt")), fault);
        TraceLog log;
        api::Flow reading = *api::read("ve3114", true);
        ASSERT_TRUE(drive_flow(reading, link, log, SkipBackup{}));
        ASSERT_FALSE(link.mangled.empty());
        const std::string text = log.text();
        EXPECT_EQ(text.find("97 1C"), std::string::npos) << text;
        // Nothing after the PR header is in clear; after a stray byte, not even that.
        const std::size_t clear = fault == Fault::stray_byte ? 0 : 7;
        for (const Bytes& answer : link.mangled) {
            std::string shown = core::hex_text(std::span(answer).first(clear));
            for (std::size_t i = clear; i < answer.size(); ++i) shown += (i > 0 ? " **" : "**");
            EXPECT_NE(text.find(" RX " + shown + "  ["), std::string::npos) << shown << " not in " << text;
        }
    }
}

}  // namespace
}  // namespace qelva::host
