/*
 * Exercises Session, which drives a coroutine flow one step at a time: start runs the flow until
 * it awaits an Io step and returns that step for the host to perform, and each resume hands the
 * host's Reply back and runs on to the next step or to the done object. Nested tasks that await
 * each other still give exactly one step per host call. A Session refuses calls after finishing
 * and awaits of foreign futures, and drops a reply sent before start. The rest pins the JSON of
 * steps and results, reading steps back, masking of secret answer bytes and the messages of
 * IoError and FlowError.
 */
#include "engine/core/session.hpp"

#include <gtest/gtest.h>

namespace qelva::core {
namespace {

// What a flow body may await: a fresh Io step or a task, nothing else.
template <class Awaited>
concept FlowCanAwait = requires(detail::TaskPromise<FlowResult>& promise, Awaited&& awaited) {
    // The concept holds only if the flow promise's await_transform accepts the value, so these
    // asserts fix what a flow body compiles with.
    promise.await_transform(std::forward<Awaited>(awaited));
};
// Only rvalue Ask steps and tasks pass; std::suspend_always and std::suspend_never would suspend
// or go on without any step reaching the host, and an lvalue Ask or FlowTask& is refused, so a
// future is awaited as it is produced or moved.
static_assert(FlowCanAwait<Ask<void>>);
static_assert(FlowCanAwait<Ask<Bytes>>);
static_assert(FlowCanAwait<Task<Result<int>>>);
static_assert(!FlowCanAwait<std::suspend_always>);
static_assert(!FlowCanAwait<std::suspend_never>);
static_assert(!FlowCanAwait<Ask<void>&>);
static_assert(!FlowCanAwait<FlowTask&>);
// A FlowTask owns its coroutine, so it can be moved but not copied.
static_assert(!std::is_copy_constructible_v<FlowTask> && std::is_nothrow_move_constructible_v<FlowTask>);

// Writes a step or done outcome as JSON, or prefixes a refusal with "refused: ", so one string
// comparison covers both.
std::string json_of(const std::expected<Outcome, std::string>& outcome) {
    return outcome ? step_json(*outcome) : "refused: " + outcome.error();
}

// A small stack of nested operations in the shape the real flows have:
// check -> tries -> exchange, each a task awaiting the next.
Task<Result<Bytes>> exchange(Io io, Bytes request) {
    // The length callback always asks for 4 bytes; any other count ends this try with a transfer
    // error, while a failed reply from the host becomes an io error.
    auto answer = co_await io.transact(std::move(request), 300, [](std::span<const std::uint8_t>) { return 4; });
    if (!answer) co_return std::unexpected(FlowError::io(answer.error()));
    if (answer->size() != 4) co_return std::unexpected(FlowError::transfer("short answer"));
    co_return *answer;
}

Task<Result<Bytes>> tries(Io io, int count, Bytes request) {
    // With a count of 0 or less the loop never runs and this placeholder error is returned.
    Result<Bytes> last = std::unexpected(FlowError::transfer("not tried"));
    for (int i = 0; i < count; ++i) {
        last = co_await exchange(io, request);
        // Success ends the loop, and so does an io error, since another try over a failed port
        // cannot help; transfer errors such as a short answer are tried again.
        if (last || last.error().code() == ErrorCode::Io) co_return last;
    }
    co_return last;
}

Task<Result<std::uint8_t>> check(Io io) {
    // g++ 12 cannot keep an initializer list alive across co_await: name it first.
    Bytes request{0x01, 0x02};
    auto answer = co_await tries(io, 3, std::move(request));
    // Whatever error ended the tries becomes a device error with its message kept, so the host
    // sees the device code even for an io failure.
    if (!answer) co_return std::unexpected(FlowError::device("no answer: " + answer.error().message()));
    // exchange returns only answers of exactly four bytes, so index 3 is in range.
    co_return (*answer)[3];
}

FlowTask identify(Io io) {
    // The arguments are baud, rts and dtr, matching the open step JSON with rts false and dtr
    // true.
    if (auto opened = co_await io.open(9600, false, true); !opened) co_return std::unexpected(FlowError::io(opened.error()));
    auto found = co_await check(io);
    if (!found) co_return std::unexpected(found.error());
    co_return nlohmann::json{{"found", *found}};
}

TEST(Session, NestedFlowsAskOneStepPerHostCallAndSeeEveryReply) {
    Session session(identify);
    EXPECT_EQ(json_of(session.start()), R"({"baud":9600,"do":"open","dtr":true,"rts":false})");
    // No transact step is out yet, so the expected answer length is 0.
    EXPECT_EQ(session.expected_len({}), 0u);
    const std::string transact = R"({"bytes":[1,2],"do":"transact","timeoutMs":300})";
    EXPECT_EQ(json_of(session.resume(Reply::opened())), transact);
    // The transact's callback is now in force and asks for 4 whatever has arrived.
    EXPECT_EQ(session.expected_len({}), 4u);
    // The empty and two-byte answers are short, so tries sends the same request again; the third
    // answer has 4 bytes and its byte 3, 42, becomes found.
    EXPECT_EQ(json_of(session.resume(Reply::received({}))), transact);
    EXPECT_EQ(json_of(session.resume(Reply::received({9, 9}))), transact);
    EXPECT_EQ(json_of(session.resume(Reply::received({1, 2, 3, 42}))), R"({"done":true,"ok":{"found":42}})");
    // After done, resume and start are both refused without running anything.
    EXPECT_TRUE(session.finished());
    EXPECT_EQ(json_of(session.resume(Reply::received({}))), "refused: session already finished");
    EXPECT_EQ(json_of(session.start()), "refused: session already finished");
}

TEST(Session, AnIoErrorDeepInsideEndsTheTriesAtOnce) {
    Session session(identify);
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.resume(Reply::opened()));
    // The failed reply ends tries after one attempt, and check reports it with the device code and
    // its own prefix.
    EXPECT_EQ(json_of(session.resume(Reply::failed("port not open"))),
              R"({"code":"device","done":true,"error":"no answer: port not open"})");
}

TEST(Session, AFlowWithoutStepsEndsInStart) {
    Session session([](Io) -> FlowTask { co_return nlohmann::json{{"b", 1}, {"a", nullptr}}; });
    // Keys come out sorted, so a is written before b whatever order the object was built in.
    EXPECT_EQ(json_of(session.start()), R"({"done":true,"ok":{"a":null,"b":1}})");
    EXPECT_TRUE(session.finished());
}

TEST(Session, StartingAgainWhileAStepIsOutIsRefusedAndTheFlowGoesOn) {
    Session session(identify);
    ASSERT_TRUE(session.start());
    // This start arrives while the open step is still out; it is refused and leaves that step in
    // place, so the next resume answers it.
    EXPECT_EQ(json_of(session.start()), "refused: flow awaited a future that is not from its Io");
    EXPECT_EQ(json_of(session.resume(Reply::opened())), R"({"bytes":[1,2],"do":"transact","timeoutMs":300})");
}

TEST(Session, AwaitingAnotherSessionsIoIsRefused) {
    std::optional<Io> foreign;
    // The body awaits a note from owner's Io, captured through foreign.
    Session session([&foreign](Io) -> FlowTask {
        co_await foreign->note("not mine");
        co_return nullptr;
    });
    Session owner([&foreign](Io io) -> FlowTask {
        foreign = io;
        co_return nullptr;
    });
    // owner's flow stores its Io and finishes at once, so foreign is set before session starts.
    ASSERT_TRUE(owner.start());
    EXPECT_EQ(json_of(session.start()), "refused: flow awaited a future that is not from its Io");
}

TEST(Session, AReplyBeforeStartBelongsToNoStepAndIsDropped) {
    Session session([](Io io) -> FlowTask {
        Bytes request{7};
        auto answer = co_await io.transact(request, 100, [](std::span<const std::uint8_t> b) { return b.size() + 1; });
        if (!answer) co_return std::unexpected(FlowError::io(answer.error()));
        co_return nlohmann::json(answer->size());
    });
    // A reply before start has no step to answer, so it is ignored and the call behaves as start,
    // returning the first transact.
    EXPECT_EQ(json_of(session.resume(Reply::received({1, 2, 3}))), R"({"bytes":[7],"do":"transact","timeoutMs":100})");
    const std::array<std::uint8_t, 2> two{1, 2};
    // This callback asks for one byte more than it has seen: 2 bytes in gives 3.
    EXPECT_EQ(session.expected_len(two), 3u);
    // Receiving no bytes completes the transact with an empty answer, so the flow returns size 0.
    EXPECT_EQ(json_of(session.resume(Reply::received({}))), R"({"done":true,"ok":0})");
}

// Counts live instances, so a test can see whether the locals of a suspended coroutine were
// destroyed.
struct Sentinel {
    static inline int alive = 0;
    Sentinel() { ++alive; }
    Sentinel(const Sentinel&) { ++alive; }
    ~Sentinel() { --alive; }
};

Task<Result<Bytes>> waits_with_sentinel(Io io) {
    Sentinel held;
    // The buffer lives in the frame while it waits, so a frame never freed would show as a leak.
    std::vector<std::uint8_t> buffer(1024, 0xAB);  // heap memory LeakSanitizer would report
    // No length callback is given; the flow only needs to be suspended on a step, and no reply
    // ever comes.
    auto answer = co_await io.transact(buffer, 100, nullptr);
    co_return Bytes{};
}

TEST(Session, DroppingAFlowThatWaitsForAnAnswerFreesItsFrame) {
    {
        Session session([](Io io) -> FlowTask {
            Sentinel outer;
            auto r = co_await waits_with_sentinel(io);
            co_return nlohmann::json(r.has_value());
        });
        ASSERT_TRUE(session.start());
        // outer in the flow and held in the nested task are both alive while the transact step is
        // out.
        EXPECT_EQ(Sentinel::alive, 2);
    }
    // Destroying the session destroyed both suspended frames, the nested one included.
    EXPECT_EQ(Sentinel::alive, 0);

    {
        Session never_started([](Io io) -> FlowTask {
            auto r = co_await waits_with_sentinel(io);
            co_return nlohmann::json(r.has_value());
        });
    }
    // A session that never started still frees its flow without leaving a Sentinel.
    EXPECT_EQ(Sentinel::alive, 0);
}

TEST(Session, MovingASessionKeepsTheFlowAndItsSlot) {
    Session first(identify);
    ASSERT_TRUE(first.start());
    // The moved-to session holds the flow with its open step still out, so the reply goes there.
    Session moved = std::move(first);
    EXPECT_EQ(json_of(moved.resume(Reply::opened())), R"({"bytes":[1,2],"do":"transact","timeoutMs":300})");
    // Assigning a fresh session drops the old flow, and the new one starts from its own open step.
    moved = Session(identify);
    EXPECT_EQ(json_of(moved.start()), R"({"baud":9600,"do":"open","dtr":true,"rts":false})");
}

TEST(StepJson, WritesEveryStepCompactWithSortedKeys) {
    // Each step is written as compact JSON with sorted keys; a transact writes its secret fields
    // only when secrets are given, and a note's invalid byte 0xFF becomes U+FFFD, the bytes EF BF
    // BD.
    const std::pair<Step, const char*> cases[] = {
        {Step{Step::Open{115200, true, false}}, R"({"baud":115200,"do":"open","dtr":false,"rts":true})"},
        {Step{Step::Discard{}}, R"({"do":"discard"})"},
        {Step{Step::Transact{{0, 255}, 1000, nullptr, {}}}, R"({"bytes":[0,255],"do":"transact","timeoutMs":1000})"},
        {Step{Step::Transact{{1, 2, 3, 4}, 300, nullptr, Secrets{{{1, 1}, {2, 2}}, {{3, 8}}, {1, 3, 8}, 13}}},
         R"({"bytes":[1,2,3,4],"do":"transact","rxHead":[1,3,8],"rxLength":13,"secretRx":[[3,8]],)"
         R"("secretTx":[[1,1],[2,2]],"timeoutMs":300})"},
        {Step{Step::Sleep{300}}, R"({"do":"sleep","ms":300})"},
        {Step{Step::SaveBackup{"a.bin", {1, 2}}}, R"({"bytes":[1,2],"do":"saveBackup","name":"a.bin"})"},
        {Step{Step::Note{"retry: \"x\""}}, R"({"do":"note","text":"retry: \"x\""})"},
        {Step{Step::Note{"bad \xFF byte"}}, "{\"do\":\"note\",\"text\":\"bad \xEF\xBF\xBD byte\"}"},
    };
    for (const auto& [step, json] : cases) {
        EXPECT_EQ(step_json(Outcome{step}), json);
        // A host that reads steps as JSON gets the same step back.
        auto read = Step::from_json(json);
        // Reading the JSON back and writing it again must give the same text, so writing and
        // reading agree on every field.
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(step_json(Outcome{*read}), json);
    }
}

TEST(StepJson, ReadsOnlyStepsOfTheProtocol) {
    // Each text must be refused: an open without dtr, an unknown step, a byte over 255, a negative
    // timeout, a secret range of three numbers, secret answer ranges without rxHead and rxLength
    // or with rxLength alone, a sleep of 2^32 ms, an array, plain text and empty input. The error
    // repeats the text as given.
    for (const char* text : {R"({"baud":9600,"do":"open","rts":true})", R"({"do":"teleport"})",
                             R"({"bytes":[1,256],"do":"transact","timeoutMs":300})",
                             R"({"bytes":[1],"do":"transact","timeoutMs":-1})",
                             R"({"bytes":[1],"do":"transact","secretRx":[[1,2,3]],"timeoutMs":1})",
                             // secret answer bytes without the answer's shape
                             R"({"bytes":[1],"do":"transact","secretRx":[[1,2]],"timeoutMs":1})",
                             R"({"bytes":[1],"do":"transact","rxLength":5,"secretRx":[[1,2]],"timeoutMs":1})",
                             R"({"do":"sleep","ms":4294967296})", "[1,2]", "open the line", ""}) {
        EXPECT_EQ(Step::from_json(text).error(), "malformed step: " + std::string(text));
    }
}

TEST(MaskedAnswerBytes, AnAnswerOfAnotherShapeIsMaskedFromWhereASecretCouldBe) {
    // A Modbus read of four registers, the last two secret, CRC after them.
    const Secrets secrets{{}, {{7, 6}}, {1, 3, 8}, 13};
    const Bytes good{1, 3, 8, 0, 1, 0, 2, 0x12, 0x34, 0x56, 0x78, 0xAA, 0xBB};
    Bytes stray{0};
    stray.insert(stray.end(), good.begin(), good.end());
    Bytes echo{1, 3, 5, 0x29, 0, 4, 0x55, 0x23};
    echo.insert(echo.end(), good.begin(), good.end());
    const struct {
        const char* what;
        Bytes answer;
        ByteRanges masked;
    } cases[] = {
        {"the expected shape: the named ranges", good, {{7, 6}}},
        {"a stray byte first: whole", stray, {{0, 14}}},
        {"the request echoed first, its head another: whole", echo, {{0, 21}}},
        {"short, right head: all after the head", Bytes(good.begin(), good.begin() + 9), {{3, 6}}},
        {"long, right head: all after the head", [&] { Bytes b = good; b.push_back(0); return b; }(), {{3, 11}}},
        {"only part of the head: nothing", {1, 3}, {}},
        {"part of another head: whole", {1, 0x83}, {{0, 2}}},
        {"nothing", {}, {}},
    };
    // An answer of the expected head and length gets the named ranges; with the right head but
    // another length the secret's place is unknown, so all after the 3-byte head is masked, as
    // start 3, count 6 for the 9-byte answer. A different head masks the whole answer, since a
    // secret could be anywhere. A partial head that still matches masks nothing yet, one that
    // already differs masks what is there.
    for (const auto& c : cases) EXPECT_EQ(masked_answer_bytes(secrets, c.answer), c.masked) << c.what;
    // No secret expected, nothing masked, whatever arrives.
    EXPECT_TRUE(masked_answer_bytes(Secrets{{{1, 1}}, {}, {}, 0}, stray).empty());
}

TEST(StepJson, WritesTheDoneObjectWithCodeAndState) {
    // The done object carries ok, or code and error; a write failure adds state and its message
    // gains the device state in words.
    const std::pair<FlowResult, const char*> cases[] = {
        {nlohmann::json{{"written", true}, {"verified", true}}, R"({"done":true,"ok":{"verified":true,"written":true}})"},
        {std::unexpected(FlowError::transfer("Loc 3 @0x1C (2 B): response length 0 bytes, expected 11")),
         R"({"code":"transfer","done":true,"error":"Loc 3 @0x1C (2 B): response length 0 bytes, expected 11"})"},
        {std::unexpected(FlowError::io(IoError::mismatch(Reply::received({})))),
         R"({"code":"io","done":true,"error":"driver answered Received([]), which does not fit"})"},
        {std::unexpected(FlowError::write_failed("read-back differs at 0x85", DeviceState::mixed())),
         R"({"code":"writeFailed","done":true,"error":"read-back differs at 0x85; device: partly written: restore the previous configuration","state":"mixed"})"},
        {std::unexpected(FlowError::sil_active()),
         R"({"code":"silActive","done":true,"error":"SIL is active on this device: not writing"})"},
    };
    for (const auto& [result, json] : cases) EXPECT_EQ(step_json(Outcome{result}), json);
}

TEST(IoError, NamesTheReplyThatDidNotFit) {
    const std::pair<Reply, const char*> cases[] = {
        {Reply::opened(), "driver answered Opened, which does not fit"},
        {Reply::discarded(), "driver answered Discarded, which does not fit"},
        {Reply::received({1, 2, 3}), "driver answered Received([1, 2, 3]), which does not fit"},
        {Reply::slept(), "driver answered Slept, which does not fit"},
        {Reply::saved(), "driver answered Saved, which does not fit"},
        {Reply::skipped(), "driver answered Skipped, which does not fit"},
        {Reply::noted(), "driver answered Noted, which does not fit"},
    };
    // mismatch names the reply kind, with received bytes in brackets, so a log shows which reply
    // did not fit the step.
    for (const auto& [reply, message] : cases) EXPECT_EQ(IoError::mismatch(reply).message(), message);
    EXPECT_EQ(IoError::failed("port not open").message(), "port not open");
}

TEST(FlowError, MessagesOfTheComposedKinds) {
    // An empty list of tried devices still gives the parentheses.
    EXPECT_EQ(FlowError::no_device({}).message(), "no known device found ()");
    std::vector<NoDeviceEntry> tried;
    tried.push_back({"ve3114", FlowError::device("no answer to the identification request: x")});
    tried.push_back({"rozOviz", FlowError::transfer("y")});
    const FlowError none = FlowError::no_device(std::move(tried));
    // Each tried device adds its id and its error's message, separated by semicolons.
    EXPECT_EQ(none.message(), "no known device found (ve3114: no answer to the identification request: x; rozOviz: y)");
    EXPECT_EQ(none.code_name(), "noDevice");
    // write_failed appends the device state after a semicolon, and the unknown state carries its
    // reason.
    EXPECT_EQ(FlowError::write_failed("written, but the read-back failed: port gone", DeviceState::unknown("port gone"))
                  .message(),
              "written, but the read-back failed: port gone; device: unknown, read-back failed (port gone): check the device");
    EXPECT_EQ(FlowError::write_failed("x", DeviceState::unchanged()).message(), "x; device: unchanged (as before)");
    EXPECT_EQ(FlowError::write_failed("x", DeviceState::written()).message(), "x; device: written as planned");
    EXPECT_EQ(FlowError::backup_failed("disk full").message(), "backup not stored (disk full): not writing");
    EXPECT_EQ(FlowError::corrupt_block("config").message(),
              "structure CRC of block 'config' as read is wrong: not writing");
    EXPECT_EQ(FlowError::changed_since_plan().code_name(), "changedSincePlan");
    EXPECT_EQ(FlowError::sil_change().message(), "changing enableSil is refused");
}

}  // namespace
}  // namespace qelva::core
