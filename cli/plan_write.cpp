#include "cli/plan_write.hpp"

#include <ctime>

#include "cli/write_output.hpp"
#include "engine/api/engine.hpp"
#include "engine/rules/set_value.hpp"

namespace qelva::cli {

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return api::prepareWrite(device, block, sets_json(sets), tool_name, static_cast<std::uint8_t>(local.tm_mday),
                             static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint16_t>(local.tm_year + 1900));
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> encoder_sets(const Invocation& inv,
                                                                                          const nlohmann::json& device) {
    if (inv.raw) return inv.sets;
    auto parameters = rules::parameters(device);
    if (!parameters) return std::unexpected(parameters.error());
    if (rules::document_device(device) != inv.device) {
        return std::unexpected("the device on the port is " + rules::document_device(device).value_or("unknown") +
                               ", not " + inv.device);
    }
    const rules::Lang lang = inv.lang == "de" ? rules::Lang::de : rules::Lang::en;
    rules::Edits edits;
    std::vector<rules::ParamField> fields;
    std::vector<std::pair<std::string, std::string>> byte_sets;  // hex pairs read the same either way
    for (const auto& [id, text] : inv.sets) {
        const rules::FieldFacts* facts = parameters->description().field(inv.block, id);
        if (facts && (facts->type == "bytes" || facts->type == "raw")) {
            byte_sets.emplace_back(id, text);
            continue;
        }
        // Any field of the block, also one the page does not offer: its encoder decides.
        auto field = rules::field_view(parameters->description(), device, inv.block, id);
        if (!field) return std::unexpected("--set " + id + ": " + inv.device + " has no field '" + id + "' in block '" + inv.block + "'");
        auto edit = rules::edit_from_display(*field, text, lang);
        if (!edit) return std::unexpected("--set " + id + " (" + edit.error().detail + ")");
        edits[field->key()] = std::move(*edit);
        fields.push_back(std::move(*field));
    }
    std::vector<std::pair<std::string, std::string>> sets = byte_sets;
    for (const auto& field : fields) {
        const rules::EditValue& edit = edits.at(field.key());
        if (auto problem = rules::check_edit(*parameters, edits, field, edit, lang)) {
            return std::unexpected("--set " + field.id + " (" + problem->detail + ")");
        }
        sets.emplace_back(field.id, rules::step_text(edit, field.divisor));
    }
    return sets;
}

}  // namespace qelva::cli
