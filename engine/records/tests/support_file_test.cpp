/*
 * Tests `support_file`, which turns a `SupportInput` into JSON text or an error message. The first
 * test checks that the problem, trace, steps, program name and platform reach the file. The second
 * checks that a configuration adds only the device's identity: its id and trimmed tags, with no
 * blocks and no password value. The third checks that a problem without a code, or a trace holding
 * anything but texts, is refused. Each test starts from `silent_port` and changes one field.
 */
#include "engine/records/support_file.hpp"

#include <gtest/gtest.h>

#include "engine/records/tests/documents.hpp"

namespace qelva::records {
namespace {

using nlohmann::json;
using test::factory;
using test::with_fields;

// A complete input with no configuration document set, so the file's device entry holds nothing
// but the device id.
SupportInput silent_port() {
    SupportInput in;
    in.problem = {{"code", "noDevice"}, {"message", "No known device found."}, {"detail", "no device answered"}};
    in.device = "ve3114";
    in.trace = {"08:00:00.000 -- open 4800", "08:00:00.010 TX 01 02", "08:00:00.310 RX   [0 B]"};
    in.steps = json::array({{{"do", "transact"}, {"ms", 300.5}}});
    in.version = "0.1.2";
    in.build = "5cb37eb";
    in.platform = {{"os", "Linux"}};
    in.created = "2026-12-14T08:00:01.000Z";
    return in;
}

TEST(SupportFile, HoldsProblemTraceStepsProgramAndPlatform) {
    auto text = support_file(silent_port());
    // Streaming `error()` shows the refusal's message when the input is unexpectedly refused.
    ASSERT_TRUE(text) << text.error();
    const json file = json::parse(*text);
    EXPECT_EQ(file["kind"], "qelva support file");
    EXPECT_EQ(file["problem"], (json{{"code", "noDevice"}, {"message", "No known device found."},
                                     {"detail", "no device answered"}}));
    EXPECT_EQ(file["trace"].size(), 3u);
    EXPECT_EQ(file["steps"][0]["ms"], 300.5);
    EXPECT_EQ(file["program"], (json{{"name", "QELVA Configuration"}, {"version", "0.1.2"}, {"build", "5cb37eb"}}));
    EXPECT_EQ(file["platform"]["os"], "Linux");
    EXPECT_EQ(file["device"], (json{{"device", "ve3114"}}));
}

TEST(SupportFile, TakesOnlyTheIdentityOfAConfiguration) {
    SupportInput in = silent_port();
    // Read with secrets: the password in clear must not travel.
    in.document = with_fields(factory("ve3114"), "config", {{"password", 48879}, {"tagText", " FT-101 "}});
    const json file = json::parse(*support_file(in));
    EXPECT_EQ(file["device"]["device"], "ve3114");
    EXPECT_EQ(file["device"]["tags"], json::array({"FT-101"}));
    // Searching the whole dump, not just the device entry, shows that the password number appears
    // nowhere in the file.
    EXPECT_EQ(file.dump().find("48879"), std::string::npos);
    EXPECT_FALSE(file["device"].contains("blocks"));
}

TEST(SupportFile, RefusesAProblemWithoutCodeAndATraceOfNoTexts) {
    SupportInput no_code = silent_port();
    no_code.problem = {{"detail", "x"}};
    EXPECT_FALSE(support_file(no_code));
    SupportInput bad_trace = silent_port();
    // The trace must be an array of texts; an array of numbers is refused even though its shape is
    // right.
    bad_trace.trace = json::array({1, 2});
    EXPECT_FALSE(support_file(bad_trace));
}

}  // namespace
}  // namespace qelva::records
