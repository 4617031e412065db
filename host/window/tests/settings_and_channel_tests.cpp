/*
 * Checks three parsers by exact results: parse_settings builds settings from arguments plus the
 * per-user data and cache folders, prepare_folders reports a folder it cannot make, and
 * parse_channel_message sorts JSON text into command or service requests. Error texts are compared
 * in full, so any change to a message wording breaks these tests.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "host/window/app_settings.hpp"
#include "host/window/channel.hpp"

namespace qelva::host {
namespace {

using Args = std::vector<std::string>;

TEST(SettingsTest, DataLivesInThePerUserFolderUnlessDatadirIsGiven) {
    // With no arguments, each folder is the given per-user base with the program's identifier
    // appended as a subfolder.
    auto plain = parse_settings({}, "/home/u/.local/share", "/home/u/.cache");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->data_dir, "/home/u/.local/share/org.qelvatools.desktop");
    EXPECT_EQ(plain->cache_dir, "/home/u/.cache/org.qelvatools.desktop");
    EXPECT_FALSE(plain->automation);
    EXPECT_FALSE(plain->simulators) << "simulators are offered only when asked for";

    // The separate and the "=" forms of --datadir must agree, and the cache then moves into a
    // "cache" subfolder of that data folder instead of the per-user cache base.
    for (const Args& args : {Args{"--datadir", "/tmp/q"}, Args{"--datadir=/tmp/q"}}) {
        auto s = parse_settings(args, "/home/u/.local/share", "/home/u/.cache");
        ASSERT_TRUE(s) << s.error();
        EXPECT_EQ(s->data_dir, "/tmp/q");
        EXPECT_EQ(s->cache_dir, "/tmp/q/cache");
    }
    auto automated = parse_settings({"--automation", "--simulators", "--datadir", "/tmp/q"}, "/d", "/c");
    ASSERT_TRUE(automated);
    EXPECT_TRUE(automated->automation);
    EXPECT_TRUE(automated->simulators);
}

TEST(SettingsTest, BadArgumentsAreRefusedByName) {
    // An empty value after "=" counts the same as a missing value, and an unknown argument is
    // quoted back in its message.
    const std::pair<Args, std::string> cases[] = {
        {{"--datadir"}, "--datadir needs a folder"},
        {{"--datadir="}, "--datadir needs a folder"},
        {{"--fullscreen"}, "unknown argument '--fullscreen'"},
    };
    for (const auto& [args, message] : cases) {
        auto s = parse_settings(args, "/d", "/c");
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), message);
    }
}

// parse_settings only records the folder and succeeds here; the failure shows up only when
// prepare_folders tries to create it.
TEST(SettingsTest, FoldersThatCannotBeMadeAreReported) {
    auto base = std::filesystem::path(::testing::TempDir()) / "qelva_settings_file";
    // A plain file at base means base/sub cannot be created, because its parent is not a folder.
    std::ofstream(base) << "x";
    auto s = parse_settings({"--datadir", (base / "sub").string()}, "/d", "/c");
    ASSERT_TRUE(s);
    auto made = prepare_folders(*s);
    ASSERT_FALSE(made);
    // Only the prefix is compared, because the text after ": " is the system's own reason.
    EXPECT_TRUE(made.error().starts_with("cannot create folder '" + (base / "sub").string() + "': "));
    std::filesystem::remove(base);
}

TEST(ChannelMessageTest, CommandsAndServicesAreToldApart) {
    // args keeps its JSON values as they are, so baud compares as the number 9600.
    auto c = parse_channel_message(R"({"command":"link_open","args":{"name":"/dev/ttyUSB0","baud":9600}})");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->kind, ChannelRequest::Kind::command);
    EXPECT_EQ(c->name, "link_open");
    EXPECT_EQ(c->args["baud"], 9600);

    // A message without "args" still yields an empty object rather than null.
    auto s = parse_channel_message(R"({"service":"save_dialog"})");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->kind, ChannelRequest::Kind::service);
    EXPECT_EQ(s->args, nlohmann::json::object());
}

TEST(ChannelMessageTest, MalformedMessagesAreRefusedWithAReason) {
    // Giving both "command" and "service" is refused with the same text as giving neither, and a
    // key such as "id" is refused by name.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"not json", "malformed message: not JSON"},
        {"[1,2]", "malformed message: not an object"},
        {R"({"args":{}})", "malformed message: needs either \"command\" or \"service\""},
        {R"({"command":"ports","service":"save_dialog"})", "malformed message: needs either \"command\" or \"service\""},
        {R"({"command":7})", "malformed message: the name must be a string"},
        {R"({"command":"ports","id":3})", "malformed message: unknown key \"id\""},
    };
    for (const auto& [text, message] : cases) {
        // Puts the failing input into the report for whichever case fails.
        SCOPED_TRACE(std::string(text));
        auto r = parse_channel_message(text);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), message);
    }
}

}  // namespace
}  // namespace qelva::host
