/*
 * Checks Flow by driving coroutine flows one turn at a time. start gives the first step, and each
 * resume hands over a core::Reply and returns the next step or the result. Every turn is printed
 * through core::step_json, so whole steps can be compared as text. The cases cover a reply of the
 * wrong kind, a failure reported by the host, an empty answer, and planning flows whose PlanStore
 * handoff depends on success. A last case checks lambda captures that must outlive the function
 * that built the flow.
 */
#include "engine/api/flow.hpp"

#include <gtest/gtest.h>

namespace qelva::api {
namespace {

using core::FlowError;
using core::FlowTask;
using core::Io;

// One step of every kind, then the answer and the backup verdict.
FlowTask every_step(Io io) {
    // An IoError is wrapped as an io-coded FlowError, which ends the flow with that text.
    const auto fail = [](const core::IoError& e) { return std::unexpected(FlowError::io(e)); };
    // The expected step JSON shows the first flag as rts:true and the second as dtr:false.
    if (auto r = co_await io.open(19200, true, false); !r) co_return fail(r.error());
    if (auto r = co_await io.discard(); !r) co_return fail(r.error());
    if (auto r = co_await io.sleep(300); !r) co_return fail(r.error());
    if (auto r = co_await io.note("hello"); !r) co_return fail(r.error());
    const core::Bytes request{0x01, 0x03}, backup{9};
    // The callback derives the expected answer length from the bytes received so far. {1, 0x83}
    // gives 5, while an empty or any other prefix gives 9; the test checks both through
    // expectedLen.
    auto answer = co_await io.transact(request, 1000, [](std::span<const std::uint8_t> got) {
        return got.size() >= 2 && got[1] == 0x83 ? std::size_t{5} : std::size_t{9};
    });
    if (!answer) co_return fail(answer.error());
    // The result is a bool: Reply::skipped yields false and Reply::saved yields true, as the final
    // results show.
    auto saved = co_await io.save_backup("b.bin", backup);
    if (!saved) co_return fail(saved.error());
    co_return nlohmann::json{{"answer", *answer}, {"saved", *saved}};
}

using core::Reply;

// A turn of the flow as the step protocol writes it, to compare whole steps at once.
std::string text(const std::expected<core::Outcome, std::string>& r) {
    // Call refusals get a "refused: " prefix, so they cannot be confused with a flow failure,
    // which step_json prints with "done":true and an "error".
    return r ? core::step_json(*r) : "refused: " + r.error();
}

TEST(Flow, RunsEveryStepKindAndReturnsTheResult) {
    Flow flow(every_step);
    // An empty span stands for no bytes received yet.
    constexpr std::span<const std::uint8_t> none{};
    const std::uint8_t exception[] = {1, 0x83};
    EXPECT_EQ(text(flow.start()), R"({"baud":19200,"do":"open","dtr":false,"rts":true})");
    EXPECT_EQ(flow.expectedLen(none), 0u);
    EXPECT_EQ(text(flow.resume(Reply::opened())), R"({"do":"discard"})");
    EXPECT_EQ(flow.expectedLen(none), 0u);
    EXPECT_EQ(text(flow.resume(Reply::discarded())), R"({"do":"sleep","ms":300})");
    EXPECT_EQ(flow.expectedLen(none), 0u);
    EXPECT_EQ(text(flow.resume(Reply::slept())), R"({"do":"note","text":"hello"})");
    EXPECT_EQ(flow.expectedLen(none), 0u);
    EXPECT_EQ(text(flow.resume(Reply::noted())), R"({"bytes":[1,3],"do":"transact","timeoutMs":1000})");
    EXPECT_EQ(flow.expectedLen(none), 9u);
    EXPECT_EQ(flow.expectedLen(exception), 5u);
    // The pending step is now saveBackup, so expectedLen gives 0 even for bytes that would have
    // meant 5.
    EXPECT_EQ(text(flow.resume(Reply::received({1, 3, 0}))), R"({"bytes":[9],"do":"saveBackup","name":"b.bin"})");
    EXPECT_EQ(flow.expectedLen(exception), 0u);
    EXPECT_EQ(text(flow.resume(Reply::skipped())), R"({"done":true,"ok":{"answer":[1,3,0],"saved":false}})");
    // A finished flow refuses any further start or resume with an error text. expectedLen still
    // answers 0, and this flow, which makes no plan, has nothing to take.
    EXPECT_EQ(text(flow.resume(Reply::noted())), "refused: session already finished");
    EXPECT_EQ(text(flow.start()), "refused: session already finished");
    EXPECT_EQ(flow.expectedLen(none), 0u);
    EXPECT_FALSE(flow.takePlan().has_value());
}

TEST(Flow, AFlowWithoutStepsIsDoneAtStart) {
    // A flow with no co_await finishes inside start, so start already returns the result.
    Flow flow([](Io) -> FlowTask { co_return nlohmann::json{{"device", "x"}}; });
    EXPECT_EQ(text(flow.start()), R"({"done":true,"ok":{"device":"x"}})");
}

TEST(Flow, AReplyOfTheWrongKindEndsTheFlowWithIo) {
    Flow flow(every_step);
    ASSERT_TRUE(flow.start());
    // A Received reply to the pending open step ends the flow with an io error that names the
    // reply.
    EXPECT_EQ(text(flow.resume(Reply::received({}))),
              R"({"code":"io","done":true,"error":"driver answered Received([]), which does not fit"})");
    Flow saving(every_step);
    ASSERT_TRUE(saving.start());
    // These replies carry the flow up to its saveBackup step, where a Received reply is again the
    // wrong kind.
    for (Reply reply : {Reply::opened(), Reply::discarded(), Reply::slept(), Reply::noted(), Reply::received({1, 2, 3})}) {
        ASSERT_TRUE(saving.resume(std::move(reply)));
    }
    EXPECT_EQ(text(saving.resume(Reply::received({1, 2, 3}))),
              R"({"code":"io","done":true,"error":"driver answered Received([1, 2, 3]), which does not fit"})");
}

TEST(Flow, AFailedReplyCarriesTheHostsTextUnchanged) {
    Flow flow(every_step);
    ASSERT_TRUE(flow.start());
    for (Reply reply : {Reply::opened(), Reply::discarded(), Reply::slept(), Reply::noted()}) {
        ASSERT_TRUE(flow.resume(std::move(reply)));
    }
    // The host's failure text becomes the flow's error unchanged, with the io code added by fail.
    EXPECT_EQ(text(flow.resume(Reply::failed("port not open"))),
              R"({"code":"io","done":true,"error":"port not open"})");
}

TEST(Flow, AnEmptyAnswerIsDeliveredAsReceived) {
    Flow flow(every_step);
    ASSERT_TRUE(flow.start());
    // Received with no bytes is a valid answer to transact and reaches the result as an empty
    // array.
    for (Reply reply : {Reply::opened(), Reply::discarded(), Reply::slept(), Reply::noted(), Reply::received({})}) {
        ASSERT_TRUE(flow.resume(std::move(reply)));
    }
    EXPECT_EQ(text(flow.resume(Reply::saved())), R"({"done":true,"ok":{"answer":[],"saved":true}})");
}

// A device and block just big enough for a plan to name them.
flows::PrPlan tiny_plan() {
    // The device is static because the plan keeps pointers to it and to its block, and those must
    // stay valid after tiny_plan returns.
    static const devices::PrDevice device = [] {
        devices::PrDevice d;
        d.id = "x";
        devices::PrBlock block;
        block.id = "config";
        block.location = 3;
        // The expected backup name carries device x, block config, location 3 and 0x80.
        block.write = devices::PrWriteSettings{0x80, 2, 2, std::nullopt};
        d.blocks.push_back(block);
        return d;
    }();
    flows::PrPlan plan;
    plan.device = &device;
    plan.block = &device.blocks.front();
    return plan;
}

// A planning flow in miniature: it makes its plan from what it read and
// leaves it in the store only on its way to success.
FlowTask plan_from_read(Io io, PlanStore& plans) {
    const core::Bytes request{0x01};
    auto before = co_await io.transact(request, 300, [](auto) { return std::size_t{2}; });
    if (!before) co_return std::unexpected(FlowError::io(before.error()));
    // A short answer fails with a transfer error before any plan reaches the store.
    if (before->size() != 2) co_return std::unexpected(FlowError::transfer("short"));
    flows::PrPlan plan = tiny_plan();
    plan.before = *before;
    plan.after = *before;
    // XOR with 0xFF flips only the first byte: 0x0F becomes 0xF0, and 0x20 stays.
    plan.after[0] ^= 0xFF;
    // The JSON is made before the plan is moved into the store, since the plan is unusable after
    // the move.
    const nlohmann::json json = flows::plan_json(plan);
    // The plan is put in before co_return, so it is in place by the time noted records success.
    plans.put(WritePlan(std::move(plan)));
    co_return json;
}

TEST(Flow, TakePlanGivesThePlanOnceAndOnlyAfterSuccess) {
    Flow flow(plan_from_read);
    // Before start, and while the flow is suspended, succeeded_ is false, so takePlan gives
    // nothing.
    EXPECT_FALSE(flow.takePlan().has_value());
    ASSERT_TRUE(flow.start());
    EXPECT_FALSE(flow.takePlan().has_value());
    EXPECT_EQ(text(flow.resume(Reply::received({0x0F, 0x20}))),
              R"({"done":true,"ok":{"backupName":"x_config_loc3-0x80.bin","block":"config","changes":[],"device":"x","telegrams":[]}})");
    auto plan = flow.takePlan();
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->json(),
              R"({"backupName":"x_config_loc3-0x80.bin","block":"config","changes":[],"device":"x","telegrams":[]})");
    EXPECT_EQ(std::vector<std::uint8_t>(plan->before().begin(), plan->before().end()),
              (std::vector<std::uint8_t>{0x0F, 0x20}));
    EXPECT_EQ(std::vector<std::uint8_t>(plan->after().begin(), plan->after().end()),
              (std::vector<std::uint8_t>{0xF0, 0x20}));
    // take exchanges the stored plan for nullopt, so a second call is empty.
    EXPECT_FALSE(flow.takePlan().has_value());

    Flow failing(plan_from_read);
    ASSERT_TRUE(failing.start());
    // Zero bytes fail the size check, so no plan is ever put.
    EXPECT_EQ(text(failing.resume(Reply::received({}))), R"({"code":"transfer","done":true,"error":"short"})");
    EXPECT_FALSE(failing.takePlan().has_value());
}

TEST(Flow, APlanPutBeforeAFailureIsNotHandedOut) {
    Flow flow([](Io io, PlanStore& plans) -> FlowTask {
        // The store holds a plan, but the flow ends with an error, so succeeded_ stays false and
        // the plan is withheld.
        plans.put(WritePlan(tiny_plan()));
        auto r = co_await io.note("then it fails");
        co_return std::unexpected(FlowError::device("late failure"));
    });
    ASSERT_TRUE(flow.start());
    ASSERT_TRUE(flow.resume(Reply::noted()));
    EXPECT_FALSE(flow.takePlan().has_value());
}

TEST(Flow, CoroutineLambdaCapturesLiveAsLongAsTheFlow) {
    auto make = [] {
        std::string name = "captured " + std::string(40, 'x');
        // name is captured by value into the lambda that the session keeps, so the coroutine can
        // still read it after make returns. 49 is the 9 characters of "captured " plus the 40 x's.
        return Flow([name](Io io) -> FlowTask {
            auto r = co_await io.note(name);
            co_return nlohmann::json(name.size());
        });
    };
    Flow flow = make();
    EXPECT_EQ(text(flow.start()), R"({"do":"note","text":"captured )" + std::string(40, 'x') + R"("})");
    EXPECT_EQ(text(flow.resume(Reply::noted())), R"({"done":true,"ok":49})");
}

}  // namespace
}  // namespace qelva::api
