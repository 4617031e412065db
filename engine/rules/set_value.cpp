#include "engine/rules/set_value.hpp"

#include <vector>

#include "engine/devices/field_codec.hpp"

namespace qelva::rules {

namespace {

std::expected<void, std::string> check_modbus(const Parameters& parameters, const devices::ModbusBlock& block,
                                              const ParamField& field, std::string_view text) {
    std::vector<std::uint16_t> image(block.count, 0);
    if (auto defaults = block.apply_defaults(image); !defaults) return std::unexpected(defaults.error().text());
    const devices::ModbusField* target = block.field(field.id);
    if (target && target->scale) {
        // The scale in force is the one the configuration's reference field picks.
        if (const auto* by = std::get_if<devices::ScaleByField>(&*target->scale)) {
            const devices::ModbusField* ref = block.field(by->field);
            const auto value = plain_value(document_value(parameters.document(), block.id, by->field));
            if (ref && value) {
                std::string ref_text;
                if (const auto* name = std::get_if<std::string>(&*value)) ref_text = *name;
                else if (const auto* n = std::get_if<double>(&*value)) ref_text = number_text(*n);
                if (!ref_text.empty()) (void)block.put(image, *ref, ref_text);
            }
        }
    }
    if (auto set = block.set(image, field.id, text); !set) return std::unexpected(set.error().text());
    return {};
}

}  // namespace

std::expected<void, std::string> check_set_text(const Parameters& parameters, const ParamField& field,
                                                std::string_view text) {
    const Description& description = parameters.description();
    if (const devices::PrDevice* pr = description.pr()) {
        const devices::PrBlock* block = pr->block(field.block);
        const devices::PrField* f = block ? block->field(field.id) : nullptr;
        if (!f) return std::unexpected("no field '" + field.id + "' in block '" + field.block + "'");
        if (auto ok = devices::check_text(*f, text); !ok) return std::unexpected(ok.error().text());
        return {};
    }
    const devices::ModbusBlock* block = description.modbus()->block(field.block);
    if (!block) return std::unexpected("no block '" + field.block + "'");
    return check_modbus(parameters, *block, field, text);
}

EditValue edit_from_text(const ParamField& field, std::string_view text) {
    switch (field.kind) {
        case Kind::enumeration:
        case Kind::text: return EditValue{std::string(text)};
        case Kind::boolean:
            if (text == "true") return EditValue{true};
            if (text == "false") return EditValue{false};
            return EditValue{parse_number(text).value_or(0) != 0};
        case Kind::number: {
            const auto n = parse_number(text);
            if (!n) return EditValue{};
            return EditValue{field.divisor == 1 ? *n : tidy(*n / field.divisor)};
        }
    }
    return EditValue{};
}

}  // namespace qelva::rules
