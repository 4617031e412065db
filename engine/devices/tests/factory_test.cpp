// Factory configurations: the documents made from the built-in descriptions'
// defaults, the variant rules and every way the operation refuses.
#include <gtest/gtest.h>

#include "engine/devices/catalogue.hpp"
#include "engine/devices/factory.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using nlohmann::json;

// On failure this records a non-fatal expectation and returns a null json. The test continues, and
// its field checks fail against the empty document.
json config_of(std::string_view id, std::optional<std::string_view> variant = std::nullopt) {
    auto doc = factory_config(id, variant);
    EXPECT_TRUE(doc) << id << ": " << doc.error();
    return doc ? *doc : json();
}

TEST(Factory, ve3114_gives_its_config_block_with_a_fresh_crc_and_hidden_password) {
    const json doc = config_of("ve3114");
    EXPECT_EQ(doc["device"], "ve3114");
    EXPECT_EQ(doc["deviceNo"], "0x3114");
    // A PR device without variants carries "variant" as null. The Modbus document below omits the
    // key altogether.
    EXPECT_EQ(doc["variant"], nullptr);
    EXPECT_FALSE(doc.contains("retries"));
    ASSERT_EQ(doc["blocks"].size(), 1u);
    const json& config = doc["blocks"]["config"];
    EXPECT_EQ(config["crcOk"], true);
    EXPECT_EQ(config["address"], "0x0");
    EXPECT_EQ(config["location"], 3);
    // The block shows decoded fields only, with no raw bytes, and the password is masked as "***".
    EXPECT_FALSE(config.contains("raw"));
    const json& f = config["fields"];
    EXPECT_EQ(f["password"], "***");
    EXPECT_EQ(f["inputType"]["value"], "temp");
    EXPECT_EQ(f["tempType"]["value"], "pt");
    EXPECT_EQ(f["ptType"]["value"], "pt100");
    EXPECT_EQ(f["aOutLo"], 0);
    EXPECT_EQ(f["aOutHi"], 1500);
    // the verdict above reads the CRC back from the last two bytes of the block
    EXPECT_EQ(by_id("ve3114")->block("config")->crc->offset, 0x7Eu);
}

TEST(Factory, ra9202_takes_the_chosen_variant_into_its_config_block) {
    // The variant is chosen by its name, not its code. That name's value sets deviceType, here to
    // "b2b".
    const json doc = config_of("ra9202", "ZADUDI-2DOZ-2OZU-ZAZ");  // code B2B
    EXPECT_EQ(doc["variant"], "ZADUDI-2DOZ-2OZU-ZAZ");
    EXPECT_EQ(doc["deviceNo"], "0x9202");
    ASSERT_EQ(doc["blocks"].size(), 1u);
    EXPECT_EQ(doc["blocks"]["config"]["fields"]["deviceType"]["value"], "b2b");
    EXPECT_EQ(doc["blocks"]["config"]["crcOk"], true);
    // Addresses appear as hex text: 0x80 here, against 0x0 for ve3114.
    EXPECT_EQ(doc["blocks"]["config"]["address"], "0x80");

    // another variant changes only the variant and its field
    json other = config_of("ra9202", "ZUREZI-RIZ-ERI");
    EXPECT_EQ(other["blocks"]["config"]["fields"]["deviceType"]["value"], "b1a");
}

// Modbus blocks appear by id with their table and start register. Values are given in the
// document's units, so inputLow reads 4.0.
TEST(Factory, rozoviz_gives_its_writable_blocks_in_units_of_the_document) {
    const json doc = config_of("rozOviz");
    EXPECT_EQ(doc["device"], "rozOviz");
    EXPECT_EQ(doc["name"], modbus_by_id("rozOviz")->name);
    EXPECT_FALSE(doc.contains("variant"));
    ASSERT_EQ(doc["blocks"].size(), 2u);
    const json& config = doc["blocks"]["config"];
    const json& info = doc["blocks"]["info"];
    EXPECT_EQ(config["table"], "HoldingRegisters");
    EXPECT_EQ(config["start"], 0);
    EXPECT_EQ(info["table"], "HoldingRegisters");
    EXPECT_EQ(info["start"], 99);
    EXPECT_EQ(config["fields"]["outputLow"], 4.0);
    EXPECT_EQ(config["fields"]["inputLow"], 4.0);
    EXPECT_EQ(config["fields"]["inputHigh"], 20.0);
    EXPECT_EQ(config["fields"]["alarmType"]["value"], "high");
    EXPECT_EQ(info["fields"]["deviceTag"], "TAGNO");
}

// A device without variants refuses any variant, even an empty one. A device with variants needs
// one, and only an exact name matches, not a code or another letter case.
TEST(Factory, refuses_with_its_exact_messages) {
    struct Case {
        const char* device;
        std::optional<std::string_view> variant;
        const char* message;
    };
    const Case cases[] = {
        {"nope", std::nullopt, "unknown device 'nope'"},
        {"rozoviz", std::nullopt, "unknown device 'rozoviz'"},
        {"ve3114", "B2B", "ve3114 has no variants, got 'B2B'"},
        {"ve3114", "", "ve3114 has no variants, got ''"},
        {"ra9202", std::nullopt, "ra9202 needs a variant"},
        {"ra9202", "B2B", "ra9202 has no variant 'B2B'"},  // a code is not a name
        {"ra9202", "zadudi-2doz-2ozu-zaz", "ra9202 has no variant 'zadudi-2doz-2ozu-zaz'"},
        {"rozOviz", "x", "rozOviz has no variants, got 'x'"},
    };
    // The ASSERT ends the test before error() is read on an unexpected success.
    for (const Case& c : cases) {
        auto doc = factory_config(c.device, c.variant);
        ASSERT_FALSE(doc) << c.device;
        EXPECT_EQ(doc.error(), c.message);
    }
}

TEST(Factory, a_description_without_factory_blocks_or_variant_value_is_refused) {
    // The fixture's config block leaves some fields without a default.
    auto pr = PrDevice::from_json(test::pr_fixture);
    ASSERT_TRUE(pr) << pr.error().text();
    // The fixture lacks some defaults, so the whole document is refused with the device id.
    EXPECT_EQ(factory_config(*pr, std::nullopt).error(), "no factory settings for testPr");

    // With every default present and a variant field, a variant whose value
    // the enumeration cannot name is refused; one it can name is set.
    auto with_variants = PrDevice::from_json(test::patched(test::pr_fixture, R"([
        {"op": "add", "path": "/identification/variantField", "value": "inputType"},
        {"op": "add", "path": "/variants", "value": [
            {"code": "C", "value": "0x03", "name": "Current"},
            {"code": "S", "value": "0x07", "name": "Seven"}]},
        {"op": "add", "path": "/layouts/config/3/default", "value": 0},
        {"op": "add", "path": "/layouts/config/4/default", "value": 0},
        {"op": "add", "path": "/layouts/config/10/default", "value": 0.5}
    ])"));
    ASSERT_TRUE(with_variants) << with_variants.error().text();
    // 0x07 has no name in inputType's values, so the variant Seven is refused. 0x03 resolves to
    // "curr".
    EXPECT_EQ(factory_config(*with_variants, "Seven").error(), "inputType: no value for variant Seven");
    auto current = factory_config(*with_variants, "Current");
    ASSERT_TRUE(current) << current.error();
    EXPECT_EQ((*current)["blocks"]["config"]["fields"]["inputType"]["value"], "curr");
    EXPECT_EQ((*current)["variant"], "Current");

    // With its first block made read-only, the Modbus fixture offers no block for the document and
    // is refused.
    auto mb = ModbusDevice::from_json(test::patched(test::modbus_fixture, R"([
        {"op": "replace", "path": "/blocks/0/writable", "value": false}])"));
    ASSERT_TRUE(mb) << mb.error().text();
    EXPECT_EQ(factory_config(*mb, std::nullopt).error(), "no factory settings for testMb");
}

TEST(Factory, lists_every_device_and_variant_in_catalogue_order) {
    const json expected = json::parse(R"([
        {"device": "ve3114", "variant": null},
        {"device": "ra9202", "variant": "ZUREZI-RIZ-ERI"},
        {"device": "ra9202", "variant": "ZARADE-RAR-IVE-ZOD"},
        {"device": "ra9202", "variant": "ZADADO-DIV-ERO-RUR"},
        {"device": "ra9202", "variant": "DAZEZE-2RUZ-2EVO"},
        {"device": "ra9202", "variant": "ZADUDI-2DOZ-2OZU-ZAZ"},
        {"device": "ra9202", "variant": "DAZAVE-2VED-2AVO-VAD"},
        {"device": "rozOviz", "variant": null}
    ])");
    // There is one entry per device without variants, as null, and one per variant name. They
    // follow catalogue order: PR devices first, then Modbus.
    EXPECT_EQ(factory_devices(), expected);
    // The list comes from the files as embedded; each entry must be one a
    // factory configuration can be made for.
    for (const auto& entry : factory_devices()) {
        // A null variant becomes nullopt, so devices without variants are asked for none.
        const auto variant = entry["variant"].is_null() ? std::nullopt
                                                        : std::optional<std::string>(entry["variant"].get<std::string>());
        auto config = factory_config(entry["device"].get<std::string>(), variant);
        EXPECT_TRUE(config) << entry << ": " << config.error();
    }
}

}  // namespace
}  // namespace qelva::devices
