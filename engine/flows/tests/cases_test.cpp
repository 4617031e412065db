// The shared table of flow cases: each case runs step by step against a
// simulator built from its capture and must give exactly the recorded
// result. The WebAssembly build is held to the same table.
#include <gtest/gtest.h>

#include "engine/flows/tests/harness.hpp"

namespace qelva::flows {
namespace {

using nlohmann::json;

// The floor of 30 cases keeps an empty or cut-short table from passing silently.
TEST(CaseTable, EveryCaseGivesItsRecordedResult) {
    const json table = json::parse(testing::source_file("engine/flows/tests/cases.json"));
    ASSERT_GE(table["cases"].size(), 30u);
    for (const json& c : table["cases"]) {
        // Every failure below is tagged with the case's name.
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::optional<std::string> device =
            c["device"].is_null() ? std::nullopt : std::optional(c["device"].get<std::string>());
        // A flow name none of the branches knows keeps this refusal, so such a case must expect
        // {"refused": "no flow"}.
        std::expected<api::Flow, std::string> flow = std::unexpected(std::string("no flow"));
        if (c["flow"] == "identify") flow = api::identify(device);
        if (c["flow"] == "read") flow = api::read(device, c["withSecrets"].get<bool>());
        // readLive gets an empty device id when the case gives none.
        if (c["flow"] == "readLive") flow = api::readLive(device.value_or(""));
        // A flow the API refuses to build is compared as {"refused": message} and never driven.
        if (!flow) {
            EXPECT_EQ(json({{"refused", flow.error()}}), c["expected"]);
            continue;
        }
        // A case without a capture runs against the silent simulator.
        testing::RecordingLink link(c["capture"].is_null() ? testing::silent_sim()
                                                           : testing::capture_sim(c["capture"].get<std::string>()));
        const auto run = testing::drive(std::move(flow), link);
        EXPECT_EQ(testing::result_json(run.outcome).dump(), c["expected"].dump());
    }
}

// A document of a rules case: factory settings with fields replaced, or a text as it stands.
std::string rule_document(const json& ref) {
    // A string is used as it stands; an object names a factory device, an optional variant and the
    // fields to overwrite.
    if (ref.is_string()) return ref.get<std::string>();
    std::optional<std::string> variant;
    if (ref["variant"].is_string()) variant = ref["variant"].get<std::string>();
    auto text = api::factoryConfig(ref["factory"].get<std::string>(), variant);
    // A refused factory configuration fails the test but carries on from an empty document.
    EXPECT_TRUE(text) << text.error();
    json doc = json::parse(text.value_or("{}"));
    for (const auto& [block, fields] : ref["fields"].items()) {
        // Each value lands under blocks.{block}.fields.{id}; operator[] creates any level that is
        // missing.
        for (const auto& [id, value] : fields.items()) doc["blocks"][block]["fields"][id] = value;
    }
    return doc.dump();
}

TEST(CaseTable, EveryRulesCaseGivesItsRecordedResult) {
    const json table = json::parse(testing::source_file("engine/flows/tests/cases.json"));
    ASSERT_GE(table["rules"].size(), 15u);
    for (const json& c : table["rules"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const std::string rule = c["rule"];
        const std::string doc = rule_document(c["document"]);
        // A rule none of the branches knows keeps the "unknown rule" refusal.
        std::expected<std::string, std::string> result = std::unexpected(std::string("unknown rule ") + rule);
        if (rule == "paramFields") result = api::paramFields(doc);
        if (rule == "editsFromFile") result = api::editsFromFile(doc, rule_document(c["file"]));
        if (rule == "writeSteps") result = api::writeSteps(doc, c["edits"].dump(), c["lang"].get<std::string>());
        if (rule == "rangeProblems") result = api::rangeProblems(doc, c["edits"].dump(), c["lang"].get<std::string>());
        if (rule == "fieldLimits") result = api::fieldLimits(doc, c["edits"].dump());
        if (rule == "applySteps") result = api::applySteps(doc, c["steps"].dump());
        if (rule == "deviceFacts") result = api::deviceFacts(doc);
        // A success is parsed, so it is compared as JSON rather than as text; a refusal becomes
        // {"refused": message}.
        const json got = result ? json{{"ok", json::parse(*result)}} : json{{"refused", result.error()}};
        EXPECT_EQ(got, c["expected"]);
    }
}

}  // namespace
}  // namespace qelva::flows
