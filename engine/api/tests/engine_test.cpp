// The engine interface as its host sees it: texts in and out, refusals as
// error values, the catalogue's file texts unchanged.
#include <gtest/gtest.h>

#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/api/records.hpp"
#include "engine/core/tests/file_text.hpp"

namespace qelva::api {
namespace {

// The expected texts are read from the source tree (QELVA_SOURCE_DIR), so the engine's embedded
// text must match those files byte for byte.
std::string read_file(const std::string& path) {
    return qelva::test::file_text(std::string(QELVA_SOURCE_DIR) + "/" + path);
}

// This turns the result into one string so that a single EXPECT_EQ checks the refusal text; a flow
// that was made compares as "made a flow", which never equals an error.
std::string refusal(const std::expected<Flow, std::string>& flow) { return flow ? "made a flow" : flow.error(); }

TEST(EngineInterface, device_description_is_the_file_text_or_nothing) {
    // Lookup is case-sensitive: "rozOviz" is found, while "rozoviz" and the empty id give nothing.
    auto text = deviceDescription("rozOviz");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, read_file("engine/devices/rozoviz.json"));
    EXPECT_EQ(deviceDescription("ra9202"), read_file("engine/devices/ra9202.json"));
    EXPECT_FALSE(deviceDescription("rozoviz"));
    EXPECT_FALSE(deviceDescription(""));
}

TEST(EngineInterface, factory_operations_give_compact_sorted_text) {
    const std::string devices = factoryDevices();
    // Only the start and end of the list are compared. The prefix already shows compact output
    // with no spaces and keys in sorted order ("device" before "variant").
    EXPECT_TRUE(devices.starts_with(R"([{"device":"ve3114","variant":null},{"device":"ra9202","variant":"ZUREZI-RIZ-ERI"},)"))
        << devices;
    EXPECT_TRUE(devices.ends_with(R"({"device":"rozOviz","variant":null}])")) << devices;

    auto config = factoryConfig("ve3114", std::nullopt);
    ASSERT_TRUE(config) << config.error();
    // The sorted keys show here too: address, then crcOk, then fields.
    EXPECT_TRUE(config->starts_with(R"({"blocks":{"config":{"address":"0x0","crcOk":true,"fields":{)")) << *config;
    EXPECT_TRUE(config->ends_with(R"(},"location":3}},"device":"ve3114","deviceNo":"0x3114","variant":null})"))
        << *config;

    // This device refuses a missing variant, and an unknown device is refused whatever variant is
    // passed.
    EXPECT_EQ(factoryConfig("ra9202", std::nullopt).error(), "ra9202 needs a variant");
    EXPECT_EQ(factoryConfig("x", "y").error(), "unknown device 'x'");
}

TEST(EngineInterface, flow_constructors_refuse_unknown_devices_and_bad_sets) {
    // Device ids are matched case-sensitively for every constructor, and the empty id counts as
    // unknown.
    EXPECT_EQ(refusal(identify("rozoviz")), "unknown device 'rozoviz'");
    EXPECT_EQ(refusal(read("nope", false)), "unknown device 'nope'");
    EXPECT_EQ(refusal(readLive("")), "unknown device ''");
    EXPECT_EQ(refusal(prepareWrite("VE3114", "config", "{}", "QELVA PWA", 1, 2, 2026)), "unknown device 'VE3114'");
    EXPECT_EQ(refusal(prepareWrite("ve3114", "config", R"({"level":3})", "QELVA PWA", 1, 2, 2026)),
              R"(sets: level is not text: 3)");
    // Neither a non-object nor a broken text is accepted as sets; only the "sets: " prefix is
    // checked, because the parser's own message follows it.
    EXPECT_TRUE(refusal(prepareWrite("ve3114", "config", "[1]", "t", 1, 2, 2026)).starts_with("sets: "));
    EXPECT_TRUE(refusal(prepareWrite("ve3114", "config", "{", "t", 1, 2, 2026)).starts_with("sets: "));
}

TEST(EngineInterface, texts_nested_deeper_than_any_document_are_refused_as_they_are_read) {
    // nested(n) is n '[' followed by n ']', so nested(64) is exactly at the limit.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_json_text("file", nested(64)));
    // Two 63-deep arrays inside one outer array reach depth 64 twice and are accepted, because
    // closing brackets lower the count.
    EXPECT_TRUE(parse_json_text("file", "[" + nested(63) + ", " + nested(63) + "]"));  // depth, not count
    // A depth of 100000 shows that the SAX pass stops before any deep value is built.
    for (const std::size_t depth : {65UL, 100'000UL}) {
        auto parsed = parse_json_text("file", nested(depth));
        ASSERT_FALSE(parsed) << depth;
        EXPECT_EQ(parsed.error(), "file: values nested deeper than 64 levels");
    }
    // Where the engine takes a document, the same: a report of a hostile file.
    EXPECT_EQ(configurationReport(R"({"device": "ve3114", "blocks": )" + nested(100'000) + "}", "{}").error(),
              "document: values nested deeper than 64 levels");
}

TEST(EngineInterface, a_report_names_the_file_its_meta_gives_as_its_source) {
    const std::string document = R"({"device": "ra9202", "variant": "ZUREZI-RIZ-ERI", "blocks": {}})";
    // With "sourceFile" the source row names the file; without it, the row names the device from
    // the document.
    auto of_file = configurationReport(document, R"({"lang": "en", "sourceFile": "line.json"})");
    ASSERT_TRUE(of_file) << of_file.error();
    EXPECT_NE(of_file->find("<tr><th>Source</th><td>File line.json</td></tr>"), std::string::npos);
    auto of_device = configurationReport(document, R"({"lang": "en"})");
    ASSERT_TRUE(of_device) << of_device.error();
    EXPECT_NE(of_device->find("<tr><th>Source</th><td>Device ra9202</td></tr>"), std::string::npos);
}

TEST(EngineInterface, flows_of_known_devices_start_with_their_first_step) {
    auto live = readLive("rozOviz");
    ASSERT_TRUE(live) << live.error();
    // the live read relies on a line opened earlier: its first step is the read telegram
    auto step = live->start();
    ASSERT_TRUE(step) << step.error();
    const auto* read = std::get_if<core::Step>(&*step);
    ASSERT_NE(read, nullptr);
    const auto* transact = std::get_if<core::Step::Transact>(&read->kind);
    ASSERT_NE(transact, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(transact->bytes.begin(), transact->bytes.begin() + 6),
              (std::vector<std::uint8_t>{1, 4, 0, 0, 0, 8}));

    // Identification with no device given begins by opening the line.
    auto scan = identify(std::nullopt);
    ASSERT_TRUE(scan) << scan.error();
    auto first = scan->start();
    ASSERT_TRUE(first) << first.error();
    const auto* open = std::get_if<core::Step>(&*first);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(std::holds_alternative<core::Step::Open>(open->kind));
}

TEST(EngineInterface, a_sim_answers_what_its_capture_recorded) {
    // Only the TX line and its RX answer are used; the trailing "[9 B]" on the RX line is
    // tolerated.
    auto sim = makeSim("08:00:00.000 TX 01 03 00 00 00 02 C4 0B\n08:00:00.050 RX 01 03 04 00 2A 12 34 D6 8C  [9 B]\n");
    ASSERT_TRUE(sim) << sim.error();
    const std::vector<std::uint8_t> request{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B};
    EXPECT_EQ(sim->handle(request), (std::vector<std::uint8_t>{0x01, 0x03, 0x04, 0x00, 0x2A, 0x12, 0x34, 0xD6, 0x8C}));
    // A request that matches no recorded TX gets an empty answer.
    EXPECT_TRUE(sim->handle(std::vector<std::uint8_t>{0x02}).empty());
    // A capture holding only an RX line, with no TX before it, is refused.
    EXPECT_FALSE(makeSim("08:00:00.000 RX 01 02\n"));
}

}  // namespace
}  // namespace qelva::api
