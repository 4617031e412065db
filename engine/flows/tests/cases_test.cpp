// The shared table of flow cases: each case runs step by step against a
// simulator built from its capture and must give exactly the recorded
// result. The WebAssembly build is held to the same table.
#include <gtest/gtest.h>

#include "engine/flows/tests/harness.hpp"

namespace qelva::flows {
namespace {

using nlohmann::json;

TEST(CaseTable, EveryCaseGivesItsRecordedResult) {
    const json table = json::parse(testing::source_file("engine/flows/tests/cases.json"));
    ASSERT_GE(table["cases"].size(), 30u);
    for (const json& c : table["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::optional<std::string> device =
            c["device"].is_null() ? std::nullopt : std::optional(c["device"].get<std::string>());
        std::expected<api::Flow, std::string> flow = std::unexpected(std::string("no flow"));
        if (c["flow"] == "identify") flow = api::identify(device);
        if (c["flow"] == "read") flow = api::read(device, c["withSecrets"].get<bool>());
        if (c["flow"] == "readLive") flow = api::readLive(device.value_or(""));
        if (!flow) {
            EXPECT_EQ(json({{"refused", flow.error()}}), c["expected"]);
            continue;
        }
        testing::RecordingLink link(c["capture"].is_null() ? testing::silent_sim()
                                                           : testing::capture_sim(c["capture"].get<std::string>()));
        const auto run = testing::drive(std::move(flow), link);
        EXPECT_EQ(testing::result_json(run.outcome).dump(), c["expected"].dump());
    }
}

}  // namespace
}  // namespace qelva::flows
