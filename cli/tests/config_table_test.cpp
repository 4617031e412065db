// Values as the command line shows them: display units with unit, option
// labels, yes or no; tables aligned by characters, not bytes.
#include <gtest/gtest.h>

#include "cli/config_table.hpp"
#include "engine/devices/factory.hpp"

namespace qelva::cli {
namespace {

TEST(ConfigTable, values_read_as_the_page_shows_them) {
    auto doc = *devices::factory_config("ve3114", std::nullopt);
    doc["blocks"]["config"]["fields"]["aOutLo"] = -505;
    const rules::Parameters p = *rules::parameters(doc);
    const std::vector<std::tuple<std::string, rules::Lang, std::string>> table{
        {"config.aOutLo", rules::Lang::en, "-50.5 °C"},
        {"config.calibRange100", rules::Lang::en, "0.100"},  // thousandths; no unit for a temperature input
        {"config.aOutLo", rules::Lang::de, "-50,5 °C"},
        {"config.inputType", rules::Lang::en, "Temperature"},
        {"config.useCalib", rules::Lang::de, "nein"},
        {"config.useCalib", rules::Lang::en, "no"},
        {"config.tagText", rules::Lang::de, "TAGNO"},
    };
    for (const auto& [key, lang, text] : table) EXPECT_EQ(shown_value(*p.field(key), lang), text) << key;
    rules::ParamField none = *p.field("config.aOutLo");
    none.value = rules::EditValue{};
    EXPECT_EQ(shown_value(none, rules::Lang::en), "–");
    EXPECT_EQ(plain_number(0.1 + 0.2), "0.3");
    EXPECT_EQ(plain_number(1234567.0), "1234567");
}

TEST(ConfigTable, columns_line_up_by_characters) {
    EXPECT_EQ(table_text({{"A", "B", "C"}, {"Ω", "°C-long", ""}, {"xyz", "1", "2"}}),
              "  A    B        C\n"
              "  Ω    °C-long\n"
              "  xyz  1        2\n");
}

}  // namespace
}  // namespace qelva::cli
