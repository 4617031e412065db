// The tables `ports`, `identify` and `read` print for a person: labels and
// headings in the language asked for, values in display units.
#include "cli/device_tables.hpp"

#include <gtest/gtest.h>

#include "engine/devices/factory.hpp"

namespace qelva::cli {
namespace {

using nlohmann::json;

TEST(DeviceTables, PortsNameEveryFactAndSayWhichIsTheAdapter) {
    const json ports = json::parse(R"([{"name":"/dev/ttyUSB0","usb":"0403:6001","serialNumber":"A1","product":"UPL410","upl410":true},
                                       {"name":"/dev/ttyS0","usb":null,"serialNumber":null,"product":null,"upl410":false}])");
    // Headings are German for Lang::de, null facts show as '–' and the upl410 flag as ja or nein.
    // Each column is padded to its widest entry plus two spaces.
    EXPECT_EQ(ports_table(ports, rules::Lang::de),
              "  Anschluss     USB-Kennung  Seriennummer  Produkt  UPL410\n"
              "  /dev/ttyUSB0  0403:6001    A1            UPL410   ja\n"
              "  /dev/ttyS0    –            –             –        nein\n");
    // With no ports the result is a sentence, not an empty table.
    EXPECT_EQ(ports_table(json::array(), rules::Lang::en), "no serial ports\n");
}

TEST(DeviceTables, AConfigurationReadsAsThePageGroupsIt) {
    auto doc = *devices::factory_config("ve3114", std::nullopt);
    doc["blocks"]["config"]["fields"]["aOutLo"] = -505;
    doc["blocks"]["config"]["crcOk"] = false;
    // crcOk false must be reported as a bad checksum on the config block's line.
    const auto table = configuration_table(doc, rules::Lang::de, false);
    ASSERT_TRUE(table) << table.error();
    EXPECT_TRUE(table->starts_with("  Gerätetyp  ve3114\n")) << *table;
    EXPECT_NE(table->find("config     Prüfsumme falsch"), std::string::npos) << *table;
    // tenths with their decimal, in the language's notation, with the unit
    EXPECT_NE(table->find("-50,5 °C"), std::string::npos) << *table;
    EXPECT_NE(table->find("\n  Parameter"), std::string::npos) << *table;
    // The German table must not contain the word 'English'.
    EXPECT_EQ(table->find("English"), std::string::npos);
    // An unknown device id yields an error, not a table.
    EXPECT_FALSE(configuration_table(json{{"device", "nope"}}, rules::Lang::en, false));
}

TEST(DeviceTables, SecretsShowOnlyWhenAskedFor) {
    auto doc = *devices::factory_config("rozOviz", std::nullopt);
    // An identity block with a configurationPassword field exercises the secrets switch.
    doc["blocks"]["identity"] = {{"fields", {{"configurationPassword", "1111"}, {"serialNumber", "A12345"}}}};
    const auto hidden = configuration_table(doc, rules::Lang::en, false);
    const auto shown = configuration_table(doc, rules::Lang::en, true);
    ASSERT_TRUE(hidden && shown);
    // Without the flag the password value must not appear anywhere in the table.
    EXPECT_EQ(hidden->find("1111"), std::string::npos);
    // With the flag, the table gains a 'Secret values' heading and shows the value.
    EXPECT_NE(shown->find("Secret values\n"), std::string::npos) << *shown;
    EXPECT_NE(shown->find("1111"), std::string::npos) << *shown;
}

TEST(DeviceTables, AnIdentificationIsOneFactALine) {
    // Each fact gets its label in the language asked for, padded to the widest label.
    EXPECT_EQ(identity_table(json{{"device", "rozOviz"}, {"name", "ROVORU-ZO"}}, rules::Lang::en),
              "  Device type  rozOviz\n"
              "  Name         ROVORU-ZO\n");
}

}  // namespace
}  // namespace qelva::cli
