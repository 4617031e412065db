// The dispatch every window shares, driven through a scripted glue: work
// "off the main thread" waits in a queue until the test lets it run, and
// the save dialog answers when the test says so.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>

#include "host/window/channel.hpp"
#include "host/window/channel_dispatch.hpp"
#include "host/window/navigation_rules.hpp"

namespace qelva::host {
namespace {

using nlohmann::json;

// Stands in for the window glue. Off-main work and open save dialogs wait in these queues, so
// nothing runs and no dialog answers until the test takes them out.
struct ScriptedGlue {
    std::deque<std::pair<std::function<CommandResult()>, std::function<void(CommandResult)>>> off_main;
    std::deque<std::pair<SaveRequest, std::function<void(SaveChoice)>>> dialogs;

    // Runs queued work first in, first out and hands each result to its done callback. The loop
    // checks the queue again each time, so work queued by a callback also runs.
    void run_off_main() {
        while (!off_main.empty()) {
            // The pair is moved out before pop_front destroys the queue's copy.
            auto [work, done] = std::move(off_main.front());
            off_main.pop_front();
            done(work());
        }
    }
};

class ChannelDispatchTest : public ::testing::Test {
protected:
    // The dispatch gets a two-command table, a dialog hook that parks each request with its answer
    // callback in glue.dialogs, and an off-main hook that parks work in glue.off_main.
    ChannelDispatchTest() {
        auto table = std::make_shared<CommandTable>();
        table->add("echo", [](const json& args) -> CommandResult { return args; });
        // Throws for arguments without a "missing" key; the test expects the resulting error to
        // name that key.
        table->add("throws", [](const json& args) -> CommandResult { return args.at("missing"); });
        dispatch = std::make_unique<ChannelDispatch>(
            table,
            [this](const SaveRequest& r, std::function<void(SaveChoice)> done) {
                glue.dialogs.emplace_back(r, std::move(done));
            },
            [this](std::function<CommandResult()> work, std::function<void(CommandResult)> done) {
                glue.off_main.emplace_back(std::move(work), std::move(done));
            });
    }

    // Sends `text`; the replies it got so far land in `replies`.
    void send(std::string_view text) {
        // Replies arrive in the order they are answered, which for queued commands comes later
        // than the order sent.
        dispatch->handle(text, [this](const CommandResult& r) { replies.push_back(r); });
    }

    ScriptedGlue glue;
    std::unique_ptr<ChannelDispatch> dispatch;
    std::vector<CommandResult> replies;
};

TEST_F(ChannelDispatchTest, CommandsRunOffTheMainThreadAndEveryMessageIsAnsweredOnce) {
    send(R"({"command":"echo","args":{"a":1}})");
    EXPECT_TRUE(replies.empty()) << "a command is answered only when its work is done";
    send(R"({"command":"throws"})");
    send(R"({"command":"nothing"})");
    // The unknown command ends up third in replies, after echo and throws, so it too went through
    // the queue rather than being refused on receipt.
    glue.run_off_main();

    // Refused at once, without reaching a worker.
    send("{");
    send(R"({"service":"print"})");

    ASSERT_EQ(replies.size(), 5u);
    EXPECT_EQ(replies[0], CommandResult(json{{"a", 1}}));
    // The thrown exception came back as an error reply instead of escaping the worker.
    ASSERT_FALSE(replies[1]);
    EXPECT_NE(replies[1].error().find("missing"), std::string::npos) << replies[1].error();
    EXPECT_EQ(replies[2], CommandResult(std::unexpected(std::string("unknown command 'nothing'"))));
    EXPECT_EQ(replies[3], CommandResult(std::unexpected(std::string("malformed message: not JSON"))));
    EXPECT_EQ(replies[4], CommandResult(std::unexpected(std::string("unknown service 'print'"))));
}

TEST_F(ChannelDispatchTest, OnlyAFileTheUserChoseIsWrittenAndOnlyByThePageThatAsked) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "qelva_dispatch_save";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "backup.json";

    send(R"({"service":"save_dialog","args":{"suggestedName":"../backup.json"}})");
    ASSERT_EQ(glue.dialogs.size(), 1u);
    EXPECT_EQ(glue.dialogs[0].first.suggested_name, "backup.json");
    // Answering the dialog replies at once, with no off-main step. The reply gives the file name
    // and an integer handle that later writes must quote.
    glue.dialogs[0].second(std::optional<std::filesystem::path>(file));
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0]) << replies[0].error();
    EXPECT_EQ((*replies[0])["name"], "backup.json");
    const auto handle = (*replies[0])["handle"].get<std::int64_t>();

    // Two writes: the issued handle queues work, while the next integer, never issued, is refused
    // on receipt.
    send(json{{"service", "save_write"}, {"args", {{"handle", handle}, {"base64", "aGk="}}}}.dump());
    send(json{{"service", "save_write"}, {"args", {{"handle", handle + 1}, {"base64", "aGk="}}}}.dump());
    ASSERT_EQ(replies.size(), 2u) << "the unknown handle is refused at once, the write waits for its worker";
    EXPECT_EQ(replies[1], CommandResult(std::unexpected(std::string("unknown file handle"))));
    glue.run_off_main();
    ASSERT_EQ(replies.size(), 3u);
    // A completed write answers null rather than a value.
    EXPECT_EQ(replies[2], CommandResult(nullptr));
    std::stringstream written;
    written << std::ifstream(file).rdbuf();
    EXPECT_EQ(written.str(), "hi");

    // A cancelled dialog answers null; a dialog still open when the page is
    // replaced hands nothing to the new page, nor do the old page's handles.
    send(R"({"service":"save_dialog"})");
    glue.dialogs[1].second(std::optional<std::filesystem::path>{});
    send(R"({"service":"save_dialog"})");
    // Dialog 2 is still open here. Its later choice of late.json answers null, and the first
    // handle, issued before this call, is refused.
    dispatch->new_page();
    glue.dialogs[2].second(std::optional<std::filesystem::path>(folder / "late.json"));
    send(json{{"service", "save_write"}, {"args", {{"handle", handle}, {"base64", "aGk="}}}}.dump());
    // Replies 3 to 5 are the cancelled dialog, the dialog answered after new_page, and the write
    // with the old handle.
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[3], CommandResult(nullptr));
    EXPECT_EQ(replies[4], CommandResult(nullptr));
    EXPECT_EQ(replies[5], CommandResult(std::unexpected(std::string("unknown file handle"))));
    std::filesystem::remove_all(folder);
}

TEST(WebMessageTest, EnvelopesCarryTheMessageAndTheReplyKeepsItsId) {
    // The envelope holds an integer id and the command message as a string inside JSON; both come
    // back unchanged.
    auto ok = parse_web_message(R"({"id":7,"message":"{\"command\":\"echo\"}"})");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->id, 7);
    EXPECT_EQ(ok->message, R"({"command":"echo"})");

    // Each case breaks one rule: the top level must be an object, id an integer and message a
    // string, and no other keys may appear.
    const std::pair<std::string_view, std::string_view> bad[] = {
        {"[7]", "malformed envelope: not a JSON object"},
        {R"({"id":"7","message":""})", "malformed envelope: the id must be an integer"},
        {R"({"id":7,"message":{}})", "malformed envelope: the message must be text"},
        {R"({"id":7,"message":"","extra":1})", "malformed envelope: unknown keys"},
    };
    for (const auto& [text, error] : bad) {
        auto r = parse_web_message(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), error);
    }

    // Replies echo the id and carry either ok true with a value, null included, or ok false with
    // an error.
    EXPECT_EQ(json::parse(web_message_reply(7, json{{"a", 1}})), (json{{"id", 7}, {"ok", true}, {"value", {{"a", 1}}}}));
    EXPECT_EQ(json::parse(web_message_reply(8, nullptr)), (json{{"id", 8}, {"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(json::parse(web_message_reply(9, std::unexpected(std::string("no port")))),
              (json{{"id", 9}, {"ok", false}, {"error", "no port"}}));
}

TEST(NavigationRulesTest, OnlyThePagesOwnContentOpensInItsWindow) {
    // Allowed are absolute paths under the origin with the host in any case, blobs made by that
    // origin, and about:blank. Refused are the bare origin, longer hosts, user info, another port
    // or scheme, other origins, script, data and file addresses, and about:srcdoc.
    const std::pair<std::string_view, bool> cases[] = {
        {"https://app.qelva.invalid/index.html", true},
        {"https://APP.qelva.invalid/assets/app.js", true},
        {"blob:https://app.qelva.invalid/0f1e", true},
        {"about:blank", true},
        {"https://app.qelva.invalid", false},  // no path: not under the origin
        {"https://app.qelva.invalid.example.com/", false},
        {"https://app.qelva.invalid@example.com/", false},
        {"https://app.qelva.invalid:8443/", false},
        {"http://app.qelva.invalid/index.html", false},
        {"blob:https://example.com/0f1e", false},
        {"https://example.com/", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"file:///C:/Windows/win.ini", false},
        {"about:srcdoc", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(navigation_allowed(address, "https://app.qelva.invalid"), allowed) << address;
    EXPECT_TRUE(navigation_allowed("qelva://app/index.html", "qelva://app"));
    EXPECT_FALSE(navigation_allowed("qelva://apple/index.html", "qelva://app"));
}

// path_under_origin applies the same origin rule but returns the path, dropping query and fragment
// and keeping percent escapes as sent.
TEST(NavigationRulesTest, RequestsForTheOriginGiveTheirPathAndNothingElseIsServed) {
    const std::string_view origin = "https://app.qelva.invalid";
    EXPECT_EQ(path_under_origin("https://app.qelva.invalid/", origin), "/");
    EXPECT_EQ(path_under_origin("https://app.qelva.invalid/assets/app.js?v=2#top", origin), "/assets/app.js");
    EXPECT_EQ(path_under_origin("https://app.qelva.invalid/a%20b", origin), "/a%20b");
    EXPECT_EQ(path_under_origin("https://app.qelva.invalid", origin), std::nullopt);
    EXPECT_EQ(path_under_origin("https://app.qelva.invalid.example.com/", origin), std::nullopt);
    EXPECT_EQ(path_under_origin("https://example.com/", origin), std::nullopt);
}

TEST(BridgeScriptTest, EachTransportPostsItsWayAndShareTheRest) {
    // Each transport posts through its own object; from "const send" onward the two scripts are
    // identical.
    const auto webkit = bridge_script(ChannelTransport::webkit_reply);
    const auto web = bridge_script(ChannelTransport::web_messages);
    EXPECT_NE(webkit.find("window.webkit.messageHandlers"), std::string::npos);
    EXPECT_NE(web.find("window.chrome.webview"), std::string::npos);
    // Only the web_messages script is checked for the picker replacement.
    EXPECT_NE(web.find("const replacePicker = true;"), std::string::npos)
        << "the engine's own picker would bypass the native dialog";
    const auto tail = [](const std::string& s) { return s.substr(s.find("const send")); };
    EXPECT_EQ(tail(webkit), tail(web));
}

}  // namespace
}  // namespace qelva::host
