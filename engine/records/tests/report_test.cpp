/*
 * Tests configuration_report and write_record on factory configurations of ve3114, ra9202 and
 * rozOviz with some fields replaced. They cover which parameters are listed and in which groups
 * and units, and the head with device, program, source and date. They also cover the sign-off
 * footer, checksum warnings, language, escaping and secret fields, and the as-found/as-left record
 * of a write. Checks search the HTML for exact fragments, so markup, no-break spaces, escaping and
 * order are all part of what they pin down.
 */
#include "engine/records/report.hpp"

#include <gtest/gtest.h>

#include "engine/records/tests/documents.hpp"

namespace qelva::records {
namespace {

using test::between;
using nlohmann::json;
using test::factory;
using test::with_fields;

// An empty source_file makes the report treat the configuration as read from the device; the two
// metas differ in language and date text.
const ReportMeta en{Lang::en, "0.1.2", "5cb37eb", "14 Dec 2026, 09:41", ""};
const ReportMeta de{Lang::de, "0.1.2", "5cb37eb", "14.12.2026, 09:41", ""};

// A ve3114 measuring current with a reduced range, tagged and numbered.
json current_input() {
    // Current input with iRange raw 1 shows the current fields, and useCalib true shows the
    // reduced range. The tag holds angle brackets and a non-ASCII letter to test escaping.
    return with_fields(factory("ve3114"), "config",
                       {{"inputType", {{"raw", 3}, {"value", "curr"}}},
                        {"iRange", {{"raw", 1}, {"value", "cr4_20"}}},
                        {"useCalib", true},
                        {"calibRange0", 4500},
                        {"calibRange100", 19000},
                        {"tagText", "FT-101 <Kühlung>"}});
}

// On failure it records the error and returns an empty string, so the test's later finds fail
// instead of dereferencing an error.
std::string report(const json& doc, const ReportMeta& meta) {
    auto html = configuration_report(doc, meta);
    EXPECT_TRUE(html) << html.error();
    return html ? *html : std::string();
}

TEST(ConfigurationReport, ListsTheShownParametersByGroupInDisplayUnits) {
    const std::string html = report(current_input(), en);
    // Groups in the description's order, each with its shown fields.
    const auto channel = html.find("<h2>Channel tag and type</h2>");
    const auto input = html.find("<h2>Input</h2>");
    const auto output = html.find("<h2>Output</h2>");
    ASSERT_NE(channel, std::string::npos);
    ASSERT_NE(input, std::string::npos);
    ASSERT_NE(output, std::string::npos);
    EXPECT_LT(channel, input);
    EXPECT_LT(input, output);
    // A selection reads as its option label, not as raw 1 or "cr4_20".
    EXPECT_NE(html.find("<td>Input current range</td><td>4 – 20 mA</td>"), std::string::npos) << html;
    // calibRange0 is held in µA with divisor 1000: 4500 reads 4.500 mA (three decimals).
    EXPECT_NE(html.find("<td>Reduced range low</td><td>4.500\u00A0mA</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>Limit the range</td><td>yes</td>"), std::string::npos);
    // Fields whose conditions do not hold are not shown, as on the page.
    EXPECT_EQ(html.find("Input voltage range"), std::string::npos);
    EXPECT_EQ(html.find("Sensor type"), std::string::npos);
    // Never a display front setting or a hidden field.
    EXPECT_EQ(html.find("(4501)"), std::string::npos);
    EXPECT_EQ(html.find("Calibration point"), std::string::npos);
}

TEST(ConfigurationReport, HeadNamesTheDeviceTheProgramAndTheMoment) {
    const std::string html = report(current_input(), en);
    EXPECT_NE(html.find("<h1>Configuration report</h1>"), std::string::npos);
    EXPECT_NE(html.find("<p class=\"device\">VIDERU-DA-RA</p>"), std::string::npos);
    EXPECT_NE(html.find("<tr><th>Device type</th><td class=\"mono\">ve3114</td></tr>"), std::string::npos);
    // Title text, version and build are joined by middle dots (U+00B7).
    EXPECT_NE(html.find("<tr><th>Program</th><td>QELVA Configuration \u00B7 Version 0.1.2 \u00B7 5cb37eb</td></tr>"),
              std::string::npos);
    // The tag is outside input: escaped wherever it appears.
    EXPECT_NE(html.find("<tr><th>Tag</th><td>FT-101 &lt;Kühlung&gt;</td></tr>"), std::string::npos);
    EXPECT_EQ(html.find("<Kühlung>"), std::string::npos);
    // The date is on one line of its own, the only one that names it.
    EXPECT_NE(html.find("\n<tr><th>Created</th><td>14 Dec 2026, 09:41</td></tr>\n"), std::string::npos);
    // find equal to rfind means the time occurs exactly once. It sits between newlines, so two
    // renderings differ in that one line.
    EXPECT_EQ(html.find("09:41"), html.rfind("09:41"));
}

TEST(ConfigurationReport, HeadNamesTheSourceTheDeviceOrTheSavedFile) {
    // menuFirmware is only spaces, so a whitespace-only version counts as empty and its row is
    // left out.
    json read = with_fields(current_input(), "factory", {{"serialNumber", "230314117"}, {"mainFirmware", "2.01"},
                                                      {"menuFirmware", "  "}});
    const std::string of_device = report(read, en);
    // The failure message prints the header so a mismatch can be read directly.
    EXPECT_NE(of_device.find("<tr><th>Source</th><td>Device ve3114 \u00B7 230314117</td></tr>"), std::string::npos)
        << between(of_device, "<header", "</header>");
    // The device's own versions, labelled by its description; an empty one is left out.
    EXPECT_NE(of_device.find("<tr><th>Main firmware</th><td class=\"mono\">2.01</td></tr>"), std::string::npos);
    EXPECT_EQ(of_device.find("Menu firmware"), std::string::npos);
    ReportMeta of_file = de;
    // The file name is escaped like the tag, and German labels the row "Quelle".
    of_file.source_file = "linie<1>.json";
    EXPECT_NE(report(read, of_file).find("<tr><th>Quelle</th><td>Datei linie&lt;1&gt;.json</td></tr>"),
              std::string::npos);
    // Factory settings name no serial number.
    EXPECT_NE(report(factory("ra9202"), en).find("<tr><th>Source</th><td>Device ra9202</td></tr>"), std::string::npos);
}

TEST(ConfigurationReport, EndsWithASignOffInTheLanguageOfTheFile) {
    // Runs once per language; words[0] is the sign-off heading and the rest are the labelled
    // signing lines.
    for (const auto& [meta, words] :
         {std::pair{en, std::vector<std::string>{"Sign-off", "Performed by", "Date", "Signature"}},
          std::pair{de, std::vector<std::string>{"Abnahme", "Durchgeführt von", "Datum", "Unterschrift"}}}) {
        const std::string html = report(current_input(), meta);
        const std::string_view sign_off = between(html, "<footer class=\"signoff\">", "</footer>");
        ASSERT_FALSE(sign_off.empty());
        // The footer comes after </main>, so signing follows every parameter.
        EXPECT_GT(html.find("<footer"), html.find("</main>"));
        EXPECT_NE(sign_off.find("<h2>" + words[0] + "</h2>"), std::string::npos) << sign_off;
        for (std::size_t i = 1; i < words.size(); ++i) {
            EXPECT_NE(sign_off.find("<div class=\"line\"><span>" + words[i] + "</span></div>"), std::string::npos)
                << words[i];
        }
    }
}

TEST(ConfigurationReport, ABlockReadWithAWrongChecksumIsSaidToBeDamagedInTheHead) {
    auto input = current_input();
    EXPECT_EQ(report(input, en).find("checksum wrong"), std::string::npos);
    // crcOk false on the config block adds a note naming the block, in the report's language.
    input["blocks"]["config"]["crcOk"] = false;
    EXPECT_NE(report(input, en).find("<p class=\"damaged\">config: checksum wrong: the stored configuration is damaged</p>"),
              std::string::npos);
    EXPECT_NE(report(input, de).find("<p class=\"damaged\">config: Prüfsumme falsch: die gespeicherte Konfiguration ist "
                                     "beschädigt</p>"),
              std::string::npos);
}

TEST(ConfigurationReport, GermanUsesGermanLabelsWordsAndDecimalCommas) {
    const std::string html = report(current_input(), de);
    EXPECT_NE(html.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(html.find("<h1>Konfigurationsbericht</h1>"), std::string::npos);
    // The report uses a decimal comma in German, unlike the CSV, whose numbers always use a point.
    EXPECT_NE(html.find("<td>4,500\u00A0mA</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>ja</td>"), std::string::npos);
    EXPECT_NE(html.find("<th scope=\"col\">Wert</th>"), std::string::npos);
}

TEST(ConfigurationReport, UnitsFollowTheFieldsTheyDependOn) {
    // Temperature input with tempUnit fahr: raw -400 with divisor 10 gives -40.0, and the unit °F
    // comes from tempUnit.
    json doc = with_fields(factory("ve3114"), "config",
                           {{"inputType", {{"raw", 0}, {"value", "temp"}}},
                            {"tempUnit", {{"raw", 1}, {"value", "fahr"}}},
                            {"aOutLo", -400}});
    const std::string html = report(doc, en);
    // aOutLo has divisor 10 and its unit follows tempUnit.
    EXPECT_NE(html.find("<td>-40.0\u00A0°F</td>"), std::string::npos) << between(html, "<main", "</main>");
}

TEST(ConfigurationReport, ModbusDevicesAndTheirUnitTextsReadTheSame) {
    // A Modbus device goes through the same rules; only its name, a group heading and a mA value
    // are checked.
    const std::string html = report(factory("rozOviz"), en);
    EXPECT_NE(html.find("<p class=\"device\">ROVORU-ZO-ZI-ZU-RE</p>"), std::string::npos);
    EXPECT_NE(html.find("<h2>"), std::string::npos);
    EXPECT_NE(html.find("\u00A0mA</td>"), std::string::npos);
}

TEST(ConfigurationReport, SecretValuesNeverAppear) {
    // A configuration read with secrets holds the password in clear.
    json doc = with_fields(current_input(), "config", {{"password", 48879}});
    const std::string html = report(doc, en);
    // Neither the value nor the field's label appears.
    EXPECT_EQ(html.find("48879"), std::string::npos);
    EXPECT_EQ(html.find("Password"), std::string::npos);
}

TEST(ConfigurationReport, RefusesWhatIsNoConfigurationOfAKnownDevice) {
    // An unknown device id and a JSON array are both refused.
    EXPECT_FALSE(configuration_report(json{{"device", "nope"}, {"blocks", json::object()}}, en));
    EXPECT_FALSE(configuration_report(json::array(), en));
}

// found is the ve3114 factory settings with temperature input, and left is current_input. The plan
// changes inputType, calibRange0 and the derived calibPoint0, and plans a password change whose
// old value is already "***". A backup file is named.
WriteRecord written_record() {
    json found = factory("ve3114");
    json left = current_input();
    return WriteRecord{
        found,
        left,
        {WrittenStep{"config",
                     {{"inputType", {{"raw", 0}, {"value", "temp"}}, {{"raw", 3}, {"value", "curr"}}},
                      {"calibRange0", 0, 4500},
                      {"calibPoint0", 0, 4000},
                      {"password", "***", 1234}},
                     {"calibPoint0"},
                     "20261214_084100_ve3114_config.bin"}},
        "written"};
}

TEST(WriteRecord, OpensWithTheChangesTheOutcomeAndTheBackup) {
    auto html = write_record(written_record(), en);
    ASSERT_TRUE(html) << html.error();
    // The changes section must come before <main>, so the record opens with it.
    const std::string_view changes = between(*html, "<h2>Changes written</h2>", "</section>");
    ASSERT_FALSE(changes.empty());
    EXPECT_LT(html->find("Changes written"), html->find("<main"));
    EXPECT_NE(changes.find("<th scope=\"col\">As found</th><th scope=\"col\">As left</th>"), std::string::npos);
    EXPECT_NE(changes.find("<td>Input type</td><td>Temperature</td><td>Current</td>"), std::string::npos)
        << changes;
    // Old value 0 prints as 0.000 in this section, using the field's three decimals.
    EXPECT_NE(changes.find("<td>Reduced range low</td><td>0.000</td><td>4.500\u00A0mA</td>"), std::string::npos)
        << changes;
    // Derived rows are marked and explained; secret values read "***" on both sides.
    EXPECT_NE(changes.find("Calibration point 0 %<span class=\"tag tag-auto\">automatic</span>"), std::string::npos)
        << changes;
    EXPECT_NE(changes.find("set to match by the tool"), std::string::npos);
    // Both sides read "***", and the planned 1234 appears nowhere in the file.
    EXPECT_NE(changes.find("<td>***</td><td>***</td>"), std::string::npos);
    EXPECT_EQ(html->find("1234"), std::string::npos);
    // Outcome key "written" reads "Written and verified." in English.
    EXPECT_NE(changes.find("Outcome: Written and verified."), std::string::npos);
    EXPECT_NE(changes.find("Backup: 20261214_084100_ve3114_config.bin"), std::string::npos);
    // Signed off after every parameter, as the report is.
    EXPECT_GT(html->find("<footer class=\"signoff\">"), html->find("</main>"));
    EXPECT_NE(html->find("<span>Signature</span>"), std::string::npos);
}

TEST(WriteRecord, ShowsEveryParameterAsFoundAndAsLeftMarkingWhatChanged) {
    auto html = write_record(written_record(), de);
    ASSERT_TRUE(html) << html.error();
    const std::string_view groups = between(*html, "<main", "</main>");
    EXPECT_NE(groups.find("<th scope=\"col\">Vorgefunden</th><th scope=\"col\">Hinterlassen</th>"),
              std::string::npos);
    // A parameter whose value differs between found and left gets class "changed".
    EXPECT_NE(groups.find("<tr class=\"changed\"><td>Eingangsart</td>"), std::string::npos) << groups;
    // Shown before or after: the sensor type was shown as found (temperature input).
    EXPECT_NE(groups.find("Fühlerart"), std::string::npos);
    EXPECT_NE(groups.find("<tr class=\"changed\"><td>Eingeschränkter Bereich Anfang"), std::string::npos);
    // An unchanged parameter is not marked.
    EXPECT_NE(groups.find("<tr><td>Ausgangsart</td>"), std::string::npos);
}

TEST(WriteRecord, RefusesMismatchedDocumentsAndUnknownOutcomes) {
    WriteRecord other = written_record();
    // Found and left of different devices fail; so does an outcome that is not a text key.
    other.found = factory("ra9202");
    EXPECT_FALSE(write_record(other, en));
    WriteRecord odd = written_record();
    odd.outcome = "fine";
    EXPECT_FALSE(write_record(odd, en));
}

}  // namespace
}  // namespace qelva::records
