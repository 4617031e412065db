// What a document says about its device: serial number, tags, versions, SIL state.
#include <gtest/gtest.h>

#include "engine/rules/device_facts.hpp"

namespace qelva::rules {
namespace {

using nlohmann::json;

// Builds a minimal "ra9202" document from a map of block id to fields. Only the fields are set, so
// a test that needs keys such as crcOk adds them itself.
json doc(const json& blocks) {
    json out{{"device", "ra9202"}, {"blocks", json::object()}};
    for (const auto& [id, fields] : blocks.items()) out["blocks"][id]["fields"] = fields;
    return out;
}

// Each row gives a document and the serial, tags and SIL state that device_facts must find in it.
// Tags are trimmed and kept once each, and a serial of only spaces counts as none. The recovery
// block is ignored, and a confStatus of "LOCK" locks SIL even when enableSil is false. A document
// that is not an object has no facts.
TEST(DeviceFacts, serial_tags_and_sil_come_from_the_present_configuration) {
    struct Row {
        std::string name;
        json document;
        std::optional<std::string> serial;
        std::vector<std::string> tags;
        Sil sil;
    };
    const std::vector<Row> table{
        {"no SIL field", doc({{"config", {{"tagCh1", "A"}}}}), {}, {"A"}, Sil::none},
        {"SIL open", doc({{"config", {{"enableSil", false}}}}), {}, {}, Sil::open},
        {"SIL enabled", doc({{"config", {{"enableSil", true}}}}), {}, {}, Sil::locked},
        {"status LOCK", doc({{"config", {{"enableSil", false}}}, {"dispData", {{"confStatus", "LOCK"}}}}), {}, {},
         Sil::locked},
        {"serial trimmed, tags distinct, recovery ignored",
         doc({{"factory", {{"mainSerNr", "  0815  "}}},
              {"recovery", {{"tagCh1", "OLD"}, {"enableSil", true}}},
              {"config", {{"tagCh1", " FT-1 "}, {"tagCh2", "FT-1"}, {"enableSil", false}}}}),
         "0815", {"FT-1"}, Sil::open},
        {"deviceTag", doc({{"info", {{"deviceTag", "TT"}, {"userReference", "x"}}}, {"identity", {{"serialNumber", "42"}}}}),
         "42", {"TT"}, Sil::none},
        {"blank serial", doc({{"factory", {{"SerNr", "   "}}}}), {}, {}, Sil::none},
        {"no configuration", json::array(), {}, {}, Sil::none},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // SCOPED_TRACE names the row, so a failure shows which document broke.
        const DeviceFacts facts = device_facts(row.document);
        EXPECT_EQ(facts.serial, row.serial);
        EXPECT_EQ(facts.tags, row.tags);
        EXPECT_EQ(facts.sil, row.sil);
    }
}

// Only a crcOk of false marks a block as damaged, and a recovery block is exempt even then. True
// and null do not count, so config alone is listed until its flag is set to true.
TEST(DeviceFacts, a_block_read_with_a_wrong_structure_crc_is_damaged_unless_it_is_a_recovery_copy) {
    json document = doc({{"config", json::object()}, {"recovery", json::object()}, {"factory", json::object()},
                         {"dispData", json::object()}});
    document["blocks"]["config"]["crcOk"] = false;
    document["blocks"]["recovery"]["crcOk"] = false;
    document["blocks"]["factory"]["crcOk"] = true;
    document["blocks"]["dispData"]["crcOk"] = nullptr;
    EXPECT_EQ(device_facts(document).damaged, std::vector<std::string>{"config"});
    document["blocks"]["config"]["crcOk"] = true;
    EXPECT_TRUE(device_facts(document).damaged.empty());
}

// Versions come from the factory, identity and info fields, with whitespace trimmed. Left out are
// an empty text (hardwareRevision), the recovery copy, the calibration-software fields
// (calibSwVersion and calibrationSoftware) and the numeric deviceNo.
TEST(DeviceFacts, firmware_and_hardware_versions_of_each_built_in_naming_and_not_the_makers_tools) {
    const json document = doc({{"factory", {{"calibSwVersion", "C1"}, {"hwMainRev", " B "}, {"outputFirmVersion", "07"},
                                            {"deviceNo", 37378}}},
                               {"recovery", {{"mainFirmware", "OLD"}}},
                               {"identity", {{"softwareRevision", "v1"}, {"hardwareRevision", ""}}},
                               {"info", {{"mainFirmware", "2.01"}, {"calibrationSoftware", "3.0"}}}});
    std::vector<std::string> found;
    // Each version is flattened to "block.id=text", so the whole list and its order compare in one
    // assertion.
    for (const auto& v : device_facts(document).versions) found.push_back(v.block + "." + v.id + "=" + v.text);
    EXPECT_EQ(found, (std::vector<std::string>{"factory.hwMainRev=B", "factory.outputFirmVersion=07",
                                               "identity.softwareRevision=v1", "info.mainFirmware=2.01"}));
}

}  // namespace
}  // namespace qelva::rules
