// The parameters of a configuration: which fields of the built-in devices are
// offered, in which groups, with which kind, limits, divisors, units and
// values in display units.
#include <gtest/gtest.h>

#include "engine/rules/tests/documents.hpp"

namespace qelva::rules {
namespace {

using namespace test;

// One expected parameter: the device and the "block.field" key it is found by, plus the kind, text
// length, divisor, limits and display value the field must have. An empty optional means the field
// has none.
struct Offered {
    std::string device, key;
    Kind kind;
    std::optional<std::uint32_t> max_length;
    double divisor;
    std::optional<double> min, max;
    EditValue value;
};

// Each row loads the device's factory document and checks one offered field. The divisor sets the
// display scaling, so calibRange100 at divisor 1000 reads 0.1. Only some numbers carry min and max
// limits.
TEST(Parameters, the_built_in_devices_offer_each_field_with_its_kind_limits_and_value_in_display_units) {
    const std::vector<Offered> table{
        {"ve3114", "config.inputType", Kind::enumeration, {}, 1, {}, {}, std::string("temp")},
        {"ve3114", "config.useCalib", Kind::boolean, {}, 1, {}, {}, false},
        {"ve3114", "config.tagText", Kind::text, 6, 1, {}, {}, std::string("TAGNO")},
        {"ve3114", "config.aOutHi", Kind::number, {}, 10, {}, {}, 150.0},
        {"ve3114", "config.calibRange100", Kind::number, {}, 1000, {}, {}, 0.1},
        {"ve3114", "config.linResHigh", Kind::number, {}, 1, 1.0, 9999.0, 1000.0},
        {"rozOviz", "config.threeWireSensing", Kind::boolean, {}, 1, {}, {}, true},
        {"rozOviz", "config.engineeringUnit", Kind::text, 2, 1, {}, {}, std::string("mA")},
        {"rozOviz", "config.outputLowClamp", Kind::number, {}, 1, 3.5, 20.0, 3.5},
        {"rozOviz", "config.alarmType", Kind::enumeration, {}, 1, {}, {}, std::string("high")},
        {"rozOviz", "info.deviceTag", Kind::text, 32, 1, {}, {}, std::string("TAGNO")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.device + " " + row.key);
        const Parameters p = params(factory(row.device));
        const ParamField& f = field(p, row.key);
        EXPECT_EQ(f.kind, row.kind);
        EXPECT_EQ(f.max_length, row.max_length);
        EXPECT_EQ(f.divisor, row.divisor);
        EXPECT_EQ(f.min, row.min);
        EXPECT_EQ(f.max, row.max);
        EXPECT_EQ(f.value, row.value);
    }
}

// These keys must not be parameters, although their blocks are present. They include device
// identity, passwords and password tries, display and calibration internals, spare, blank and
// reserved fields, and for rozOviz its process values and the identity block's serial number.
// p.field gives null for each one.
TEST(Parameters, identity_hidden_secret_display_front_and_byte_fields_are_not_offered) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> table{
        {"ve3114", {"config.deviceNo", "config.version", "config.variant", "config.password", "config.displayLo",
                    "config.calibPoint0", "config.bias", "config.contrast", "config.decPoint", "config.reserved1"}},
        {"ra9202", {"config.deviceType", "config.enableSil", "config.enableRailError", "config.blank",
                    "config.spareCh1", "config.spare", "config.lineFunction", "config.passwordTry"}},
        {"rozOviz", {"config.sincFilterAdc", "info.lastConfigDate", "identity.serialNumber", "process.inputValue"}},
    };
    for (const auto& [device, keys] : table) {
        const Parameters p = params(factory(device));
        for (const auto& key : keys) EXPECT_EQ(p.field(key), nullptr) << device << " " << key;
    }
}

// Group keys follow the description's order, with "general" last and groups that offer no field
// left out. Removing rozOviz's info block also drops ident and general, since no remaining field
// fills them.
TEST(Parameters, groups_follow_the_description_with_general_last_and_empty_ones_left_out) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> table{
        {"ve3114", {"channel", "input", "output"}},
        {"ra9202", {"alarm", "ch1", "ch2"}},
        {"rozOviz", {"input", "output", "alarm", "ident", "general"}},
    };
    for (const auto& [device, keys] : table) {
        std::vector<std::string> got;
        const Parameters p = params(factory(device));
        for (const auto& g : p.groups()) got.push_back(g.key);
        EXPECT_EQ(got, keys) << device;
    }
    // Only blocks the document holds give parameters.
    json doc = factory("rozOviz");
    doc["blocks"].erase("info");
    std::vector<std::string> got;
    const Parameters without_info = params(doc);
    for (const auto& g : without_info.groups()) got.push_back(g.key);
    EXPECT_EQ(got, (std::vector<std::string>{"input", "output", "alarm"}));
}

// Options keep the order the file lists them in, not numeric order, and carry both German and
// English labels.
TEST(Parameters, options_keep_the_files_order_with_labels_in_both_languages) {
    const Parameters ve = params(factory("ve3114"));
    const ParamField& range = field(ve, "config.vRange");
    EXPECT_EQ(range.label.de, "Spannungsbereich Eingang");
    std::vector<std::string> names;
    for (const auto& o : range.options) names.push_back(o.value);
    EXPECT_EQ(names, (std::vector<std::string>{"vr00_1", "vr02_1", "vr0_5", "vr1_5", "vr0_10", "vr2_10"}));
    EXPECT_EQ(range.options[1].label, (devices::Label{"0,2 – 1 V", "0.2 – 1 V"}));

    // Without labels a value name reads as its words, and a file that lists
    // its values out of numeric order keeps its own order.
    const auto& device = changed_pr("ve3114", "config", "tempUnit",
                                    {{"valueLabels", nullptr}, {"values", {{"0x01", "fahr"}, {"0x00", "cels"}}}});
    // Parameters is built from the changed description and the unchanged factory document, so only
    // the field's description differs.
    const Parameters p(Description(device), factory("ve3114"));
    const auto& options = field(p, "config.tempUnit").options;
    ASSERT_EQ(options.size(), 2u);
    // Because the values are listed with 0x01 first, "fahr" leads. With no labels, its label is
    // the capitalised name, the same in both languages, and name_label turns underscores into
    // spaces.
    EXPECT_EQ(options[0].value, "fahr");
    EXPECT_EQ(options[0].label, (devices::Label{"Fahr", "Fahr"}));
    EXPECT_EQ(name_label("xxx_x"), "Xxx x");
}

// Units follow the document's current values. tempUnit switches °C to °F, and inputType gives
// calibRange0 mA or V, with no unit for the factory temperature input. rozOviz takes its unit from
// the engineeringUnit text, trimmed, and a blank text gives no unit.
TEST(Parameters, units_follow_the_document_as_it_stands) {
    struct Row {
        std::string device, key;
        json fields;  // config fields replaced in the factory document
        std::optional<std::string> unit;
    };
    const std::vector<Row> table{
        {"ve3114", "config.aOutLo", json::object(), "°C"},
        {"ve3114", "config.aOutLo", {{"tempUnit", {{"raw", 1}, {"value", "fahr"}}}}, "°F"},
        {"ve3114", "config.calibRange0", json::object(), std::nullopt},
        {"ve3114", "config.calibRange0", {{"inputType", {{"raw", 3}, {"value", "curr"}}}}, "mA"},
        {"ve3114", "config.calibRange0", {{"inputType", {{"raw", 4}, {"value", "volt"}}}}, "V"},
        {"ve3114", "config.linResLow", json::object(), "Ω"},
        {"rozOviz", "config.inputLow", json::object(), "mA"},
        {"rozOviz", "config.inputHigh", {{"engineeringUnit", " V"}}, "V"},
        {"rozOviz", "config.inputHigh", {{"engineeringUnit", "  "}}, std::nullopt},
        {"rozOviz", "config.alarmTripDelay", json::object(), "s"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.device + " " + row.key + " " + row.fields.dump());
        // with_fields given an empty object leaves the factory document as it is.
        EXPECT_EQ(field(params(with_fields(factory(row.device), "config", row.fields)), row.key).unit, row.unit);
    }
}

// unit_by names the field a unit depends on, with a value-name-to-unit map and a fallback.
// unit_from names the block and text field a unit is copied from. A page can therefore update the
// unit as soon as that field is edited.
TEST(Parameters, units_that_follow_another_field_name_it_so_an_edit_of_it_can_be_shown_at_once) {
    const Parameters ve = params(factory("ve3114"));
    const auto& by = field(ve, "config.aOutHi").unit_by;
    ASSERT_TRUE(by);
    EXPECT_EQ(by->field, "tempUnit");
    EXPECT_EQ(by->units, (std::map<std::string, std::string>{{"cels", "°C"}, {"fahr", "°F"}}));
    EXPECT_EQ(by->fallback, "°C");
    EXPECT_EQ(field(ve, "config.calibRange0").unit_by->units,
              (std::map<std::string, std::string>{{"curr", "mA"}, {"volt", "V"}}));
    const Parameters roz = params(factory("rozOviz"));
    const auto& from = field(roz, "config.inputLow").unit_from;
    ASSERT_TRUE(from);
    EXPECT_EQ(from->block, "config");
    EXPECT_EQ(from->field, "engineeringUnit");
}

// The changed aOutLo takes divisor 100 when tempUnit's raw value is 0x01 and 10 otherwise. The
// stored 250 therefore reads 25.0 in Celsius and 2.5 in Fahrenheit.
TEST(Parameters, a_by_field_divisor_is_chosen_by_the_documents_raw_value) {
    const auto& device = changed_pr("ve3114", "config", "aOutLo",
                                    {{"divisor", {{"byField", "tempUnit"}, {"values", {{"0x01", 100}}}, {"default", 10}}}});
    const json doc = with_fields(factory("ve3114"), "config", {{"aOutLo", 250}});
    const Parameters in_cels(Description(device), doc);
    const ParamField& cels = field(in_cels, "config.aOutLo");
    EXPECT_EQ(cels.divisor, 10);
    EXPECT_EQ(cels.value, EditValue{25.0});
    const json fahr = with_fields(doc, "config", {{"tempUnit", {{"raw", 1}, {"value", "fahr"}}}});
    const Parameters in_fahr(Description(device), fahr);
    const ParamField& f = field(in_fahr, "config.aOutLo");
    EXPECT_EQ(f.divisor, 100);
    EXPECT_EQ(f.value, EditValue{2.5});
}

// Edits are compared after rounding, so 150.00000000000003 against aOutHi's 150 is no change. An
// empty EditValue for aOutLo differs from its 0, and a key with no such field or one that is not
// offered (nothing, password) is ignored.
TEST(Parameters, an_edit_counts_as_a_change_only_when_it_differs_after_rounding_away_binary_noise) {
    const Parameters p = params(factory("ve3114"));
    const Edits edits{{"config.aOutHi", 150.00000000000003},
                      {"config.tagText", std::string("A1")},
                      {"config.aOutLo", EditValue{}},
                      {"config.nothing", 1.0},
                      {"config.password", 7.0}};
    std::vector<std::string> changed;
    for (const ParamField* f : p.changed(edits)) changed.push_back(f->key());
    // page order: the channel group's tag before the input group's temperature
    EXPECT_EQ(changed, (std::vector<std::string>{"config.tagText", "config.aOutLo"}));
    // current gives the edit when there is one, even an empty value, and otherwise the document's
    // display value. The password reads "***", and a key with no such field gives nullopt.
    EXPECT_EQ(p.current(edits, "config", "aOutLo"), EditValue{});
    EXPECT_EQ(p.current({}, "config", "aOutLo"), EditValue{0.0});
    EXPECT_EQ(p.current({}, "config", "password"), EditValue{std::string("***")});
    EXPECT_EQ(p.current({}, "config", "nothing"), std::nullopt);
}

// A device id with no built-in description and a document that is not an object naming a device
// each give these exact messages.
TEST(Parameters, a_configuration_of_an_unknown_device_has_none) {
    EXPECT_EQ(parameters(json{{"device", "ve3115"}, {"blocks", json::object()}}).error(), "unknown device 've3115'");
    EXPECT_EQ(parameters(json::array()).error(), "the configuration names no device");
}

}  // namespace
}  // namespace qelva::rules
