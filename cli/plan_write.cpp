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
    auto parameters = rules::parameters(device);
    if (!parameters) return std::unexpected(parameters.error());
    if (rules::document_device(device) != inv.device) {
        return std::unexpected("the device on the port is " + rules::document_device(device).value_or("unknown") +
                               ", not " + inv.device);
    }
    const rules::Lang lang = inv.lang == "de" ? rules::Lang::de : rules::Lang::en;
    rules::Edits edits;
    std::vector<std::pair<std::string, std::string>> sets;     // in the order given
    std::vector<std::pair<std::size_t, rules::ParamField>> read;  // the sets still to be put in the encoders' form
    for (const auto& [id, text] : inv.sets) {
        // Any field of the block, also one the page does not offer: its encoder decides.
        auto field = rules::field_view(parameters->description(), device, inv.block, id);
        if (!field) return std::unexpected("--set " + id + ": " + inv.device + " has no field '" + id + "' in block '" + inv.block + "'");
        const rules::FieldFacts* facts = parameters->description().field(inv.block, id);
        // Hex pairs read the same either way; with --raw everything is as the file stores it.
        if (inv.raw || facts->type == "bytes" || facts->type == "raw") {
            if (auto ok = rules::check_set_text(*parameters, *field, text); !ok) {
                return std::unexpected("--set " + id + " (" + ok.error() + ")");
            }
            sets.emplace_back(id, text);
            continue;
        }
        auto edit = rules::edit_from_display(*field, text, lang);
        if (!edit) return std::unexpected("--set " + id + " (" + edit.error().detail + ")");
        edits[field->key()] = std::move(*edit);
        sets.emplace_back(id, "");
        read.emplace_back(sets.size() - 1, std::move(*field));
    }
    for (const auto& [at, field] : read) {
        const rules::EditValue& edit = edits.at(field.key());
        if (auto problem = rules::check_edit(*parameters, edits, field, edit, lang)) {
            return std::unexpected("--set " + field.id + " (" + problem->detail + ")");
        }
        sets[at].second = rules::step_text(edit, field.divisor);
    }
    return sets;
}

}  // namespace qelva::cli
