#include "cli/plan_write.hpp"

#include <ctime>

#include "cli/write_output.hpp"
#include "engine/api/engine.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/rules/set_value.hpp"

namespace qelva::cli {

namespace {

std::tm local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::uint8_t day_of(const std::tm& date) { return static_cast<std::uint8_t>(date.tm_mday); }
std::uint8_t month_of(const std::tm& date) { return static_cast<std::uint8_t>(date.tm_mon + 1); }
std::uint16_t year_of(const std::tm& date) { return static_cast<std::uint16_t>(date.tm_year + 1900); }

}  // namespace

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets) {
    const std::tm today = local_today();
    return api::prepareWrite(device, block, sets_json(sets), tool_name, day_of(today), month_of(today), year_of(today));
}

std::expected<api::Flow, std::string> plan_restore(std::string_view device, std::string_view file,
                                                   std::optional<std::string_view> block,
                                                   std::span<const std::uint8_t> bytes) {
    const std::tm today = local_today();
    return api::prepareRestore(device, file, block, bytes, tool_name, day_of(today), month_of(today), year_of(today));
}

namespace {

using Sets = std::vector<std::pair<std::string, std::string>>;

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// A field the request names must exist and may be set; its value is the
// encoder's to judge only when it is given as the encoder takes it.
template <class Block>
std::expected<void, std::string> check_fields(const Block& block, const Sets& sets) {
    for (const auto& [id, text] : sets) {
        const auto* field = block.field(id);
        if (!field) return std::unexpected(devices::EncodeError::unknown_field(id).text());
        if (field->secret) return std::unexpected(devices::EncodeError::secret(id).text());
    }
    return {};
}

std::expected<void, std::string> check_pr(const devices::PrDevice& device, std::string_view block_id, const Sets& sets,
                                          bool values) {
    const devices::PrBlock* block = device.block(block_id);
    if (!block) return std::unexpected("unknown block " + in_quotes(block_id));
    if (!block->write) return std::unexpected("block " + in_quotes(block_id) + " cannot be written");
    if (!values) return check_fields(*block, sets);
    std::vector<std::uint8_t> image(block->length, 0);
    for (const auto& [field, text] : sets) {
        if (auto set = block->set(image, field, text); !set) return std::unexpected(set.error().text());
    }
    return {};
}

std::expected<void, std::string> check_modbus(const devices::ModbusDevice& device, std::string_view block_id,
                                              const Sets& sets, bool values) {
    if (!device.write) return std::unexpected("device " + in_quotes(device.id) + " cannot be written");
    const devices::ModbusBlock* block = device.block(block_id);
    if (!block) return std::unexpected("unknown block " + in_quotes(block_id));
    if (!block->writable) return std::unexpected("block " + in_quotes(block_id) + " cannot be written");
    if (!values) return check_fields(*block, sets);
    std::vector<std::uint16_t> image(block->count, 0);
    if (auto defaults = block->apply_defaults(image); !defaults) return std::unexpected(defaults.error().text());
    for (const auto& [field, text] : sets) {
        const devices::ModbusField* target = block->field(field);
        const bool follows_another = target && target->scale && std::holds_alternative<devices::ScaleByField>(*target->scale);
        if (follows_another) continue;
        if (auto set = block->set(image, field, text); !set) return std::unexpected(set.error().text());
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_write_request(std::string_view device, std::string_view block,
                                                     const Sets& sets, bool raw) {
    if (const auto* pr = devices::by_id(device)) return check_pr(*pr, block, sets, raw);
    if (const auto* modbus = devices::modbus_by_id(device)) return check_modbus(*modbus, block, sets, raw);
    return std::unexpected("unknown device " + in_quotes(device));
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
