// The shared table of driver cases (driver_cases.json): the page's driver is
// held to the same table, so both answer every step, and every step they
// cannot read, alike and write the same trace.
#include <deque>

#include <gtest/gtest.h>

#include "engine/core/hex.hpp"
#include "engine/core/tests/file_text.hpp"
#include "host/driver/drive_flow.hpp"

namespace qelva::host {
namespace {

using nlohmann::json;

// Reads the case table from the source tree: one wall time shared by all cases, and for each case
// its steps, a link script, a backup target and the expected replies, calls, sleeps, backups,
// lines and text.
json table() {
    return json::parse(
        qelva::test::file_text(std::string(QELVA_SOURCE_DIR) + "/host/driver/tests/driver_cases.json"));
}

// Asks the row's steps as the step protocol's JSON text, then ends with
// success; every reply is kept in the table's notation.
class ScriptFlow final : public DrivenFlow {
public:
    // String steps are kept as written, so a case can hold text that does not parse; object steps
    // are dumped to JSON text. Both go through Step::from_json in next.
    explicit ScriptFlow(const json& steps) {
        for (const json& step : steps) texts_.push_back(step.is_string() ? step.get<std::string>() : step.dump());
    }

    // Each reply as a pair of kind and payload for received bytes and failures, or as its event
    // name alone, in the form the table's replies use.
    json replies = json::array();

    std::expected<FlowTurn, std::string> start() override { return next(); }
    std::expected<FlowTurn, std::string> resume(core::Reply reply) override {
        if (reply.kind == core::Reply::Kind::Received) {
            replies.push_back({"received", reply.bytes});
        } else if (reply.kind == core::Reply::Kind::Failed) {
            replies.push_back({"failed", reply.text});
        } else {
            replies.push_back({event_name(reply.kind)});
        }
        return next();
    }
    // Always zero; the table's link ignores the expected length.
    std::size_t expected_len(std::span<const std::uint8_t>) const override { return 0; }

private:
    static const char* event_name(core::Reply::Kind kind) {
        switch (kind) {
            case core::Reply::Kind::Opened: return "opened";
            case core::Reply::Kind::Discarded: return "discarded";
            case core::Reply::Kind::Slept: return "slept";
            case core::Reply::Kind::Saved: return "saved";
            case core::Reply::Kind::Skipped: return "skipped";
            case core::Reply::Kind::Noted: return "noted";
            // Any other kind shows as "?", so it cannot match a name in the table.
            default: return "?";
        }
    }

    // Ends with a null success once the steps run out; a step that does not parse is handed to the
    // driver as an UnreadableStep carrying its parse error.
    std::expected<FlowTurn, std::string> next() {
        if (texts_.empty()) return FlowTurn(core::FlowResult(nullptr));
        const std::string text = std::move(texts_.front());
        texts_.pop_front();
        auto step = core::Step::from_json(text);
        if (!step) return FlowTurn(UnreadableStep{step.error()});
        return FlowTurn(std::move(*step));
    }

    std::deque<std::string> texts_;
};

// Byte arrays, or {"fails": text}, taken in order; empty when used up.
std::expected<Bytes, std::string> take(std::deque<json>& queue) {
    // An exhausted queue is an empty success, as from a line that returned nothing.
    if (queue.empty()) return Bytes{};
    const json item = std::move(queue.front());
    queue.pop_front();
    // An object item is read only for its fails text.
    if (item.is_object()) return std::unexpected(item["fails"].get<std::string>());
    return item.get<Bytes>();
}

class TableLink final : public Link {
public:
    explicit TableLink(const json& script) {
        is_instant_ = script.value("instant", false);
        // Any open entry makes open fail with its fails text.
        if (script.contains("open")) open_failure_ = script["open"]["fails"].get<std::string>();
        for (const json& d : script.value("discards", json::array())) discards_.push_back(d);
        for (const json& a : script.value("answers", json::array())) answers_.push_back(a);
    }

    json calls = json::array();

    bool instant() const override { return is_instant_; }
    std::expected<void, std::string> open(std::uint32_t baud, bool rts, bool dtr) override {
        // Both flags are written as true or false, the notation of the table's calls.
        calls.push_back("open " + std::to_string(baud) + (rts ? " true" : " false") + (dtr ? " true" : " false"));
        if (open_failure_) return std::unexpected(*open_failure_);
        return {};
    }
    std::expected<Bytes, std::string> discard() override {
        calls.push_back("discard");
        return take(discards_);
    }
    std::expected<Bytes, std::string> transact(std::span<const std::uint8_t> request, const ExpectedLen&,
                                               std::uint32_t timeout_ms) override {
        calls.push_back("transact " + core::hex_text(request) + " " + std::to_string(timeout_ms));
        return take(answers_);
    }
    // close is not recorded in calls.
    std::expected<void, std::string> close() override { return {}; }

private:
    bool is_instant_ = false;
    std::optional<std::string> open_failure_;
    std::deque<json> discards_;
    std::deque<json> answers_;
};

TEST(DriverCases, EveryCaseAnswersCallsAndLogsAsTheTableSays) {
    const json cases = table();
    // One wall time for every case; mono stays at zero and sleeps are only recorded, so time never
    // moves within a case.
    const std::chrono::milliseconds wall(cases["wallMs"].get<std::int64_t>());
    for (const json& c : cases["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        json sleeps = json::array();
        const Clock clock{[wall] { return wall; }, [] { return std::chrono::nanoseconds(0); },
                          [&sleeps](std::chrono::milliseconds ms) { sleeps.push_back(ms.count()); }};
        ScriptFlow flow(c["steps"]);
        TableLink link(c.value("link", json::object()));
        TraceLog log(clock);
        json stored = json::array();
        BackupTarget backup;
        // No backup key means no target at all; skip gives SkipBackup; store or an object gives a
        // store function, which with an object fails with its fails text.
        const json target = c.value("backup", json("none"));
        if (target == "skip") backup = SkipBackup{};
        if (target == "store" || target.is_object()) {
            backup = StoreBackup([&stored, target](std::string_view name, std::span<const std::uint8_t> bytes)
                                     -> std::expected<void, std::string> {
                if (target.is_object()) return std::unexpected(target["fails"].get<std::string>());
                stored.push_back({name, Bytes(bytes.begin(), bytes.end())});
                return {};
            });
        }

        auto outcome = drive_flow(flow, link, log, backup, clock);
        ASSERT_TRUE(outcome) << outcome.error();
        // Each case ends in ScriptFlow's null success, so failures of the link or the backup show
        // only among the replies.
        EXPECT_EQ(outcome_json(*outcome), json({{"ok", nullptr}}));

        const json& expected = c["expected"];
        EXPECT_EQ(flow.replies, expected["replies"]);
        EXPECT_EQ(link.calls, expected["calls"]);
        // A case without sleeps or backups compares the recorded value with itself, so those keys
        // are optional.
        EXPECT_EQ(sleeps, expected.value("sleeps", sleeps));
        EXPECT_EQ(stored, expected.value("backups", stored));
        EXPECT_EQ(json(log.lines()), expected["lines"]);
        EXPECT_EQ(log.text(), expected["text"].get<std::string>());
    }
}

}  // namespace
}  // namespace qelva::host
