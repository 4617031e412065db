// The step protocol's JSON at the module's edge: steps and done objects go
// out as compact text with sorted keys, reply events come in by name, and a
// name outside the protocol is refused without touching the flow.
#include "engine/wasm/step_protocol.hpp"

#include <gtest/gtest.h>

namespace qelva::wasm {
namespace {

using core::FlowError;
using core::FlowTask;
using core::Io;

constexpr std::span<const std::uint8_t> none{};

std::string text(const std::expected<std::string, std::string>& r) { return r ? *r : "refused: " + r.error(); }

// Opens, exchanges a telegram with a secret in both directions, and ends
// with what it received; a failure ends it with the host's text.
FlowTask exchange(Io io) {
    if (auto r = co_await io.open(9600, true, false); !r) co_return std::unexpected(FlowError::io(r.error()));
    const core::Secrets secrets{{{4, 2}, {6, 2}}, {{3, 4}}, {1, 3, 2}, 7};
    core::Bytes request{1, 3, 0, 0, 9, 9, 0xAB, 0xCD};
    auto answer = co_await io.transact(std::move(request), 1000, nullptr, secrets);
    if (!answer) co_return std::unexpected(FlowError::io(answer.error()));
    co_return nlohmann::json(*answer);
}

TEST(StepProtocol, StepsAndTheDoneObjectLeaveAsJsonText) {
    api::Flow flow(exchange);
    EXPECT_EQ(text(start_json(flow)), R"({"baud":9600,"do":"open","dtr":false,"rts":true})");
    EXPECT_EQ(text(resume_json(flow, "opened", none, "")),
              R"({"bytes":[1,3,0,0,9,9,171,205],"do":"transact","rxHead":[1,3,2],"rxLength":7,"secretRx":[[3,4]],)"
              R"("secretTx":[[4,2],[6,2]],"timeoutMs":1000})");
    const std::uint8_t answer[] = {1, 3, 2};
    // Only the argument the event uses reaches the flow.
    EXPECT_EQ(text(resume_json(flow, "received", answer, "ignored")), R"({"done":true,"ok":[1,3,2]})");
    EXPECT_EQ(text(resume_json(flow, "received", answer, "")), "refused: session already finished");
}

TEST(StepProtocol, AnUnknownReplyIsRefusedAndTheFlowStillWaits) {
    api::Flow flow(exchange);
    ASSERT_TRUE(start_json(flow));
    EXPECT_EQ(text(resume_json(flow, "open", none, "")), "refused: unknown reply 'open'");
    EXPECT_EQ(text(resume_json(flow, "", none, "")), "refused: unknown reply ''");
    ASSERT_TRUE(resume_json(flow, "opened", none, ""));
    const std::uint8_t ignored[] = {1};
    EXPECT_EQ(text(resume_json(flow, "failed", ignored, "port not open")),
              R"({"code":"io","done":true,"error":"port not open"})");
}

}  // namespace
}  // namespace qelva::wasm
