/*
 * Builds the planning flow that starts a write, and checks a write request before any port is
 * opened. plan_write hands the field settings, as JSON, to api::prepareWrite together with the
 * tool name and today's local date. check_write_request looks the device up in the PR catalogue
 * first, then in the Modbus one. It runs each setting through the block's own encoder on a scratch
 * image and returns the first refusal's text.
 */
#include "cli/plan_write.hpp"

#include <ctime>

#include "cli/write_output.hpp"
#include "engine/api/engine.hpp"
#include "engine/devices/catalogue.hpp"

namespace qelva::cli {

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_mon counts months from 0 and tm_year counts years after 1900, so both are shifted before
    // being narrowed.
    localtime_r(&now, &local);
    return api::prepareWrite(device, block, sets_json(sets), tool_name, static_cast<std::uint8_t>(local.tm_mday),
                             static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint16_t>(local.tm_year + 1900));
}

namespace {

using Sets = std::vector<std::pair<std::string, std::string>>;

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

std::expected<void, std::string> check_pr(const devices::PrDevice& device, std::string_view block_id, const Sets& sets) {
    const devices::PrBlock* block = device.block(block_id);
    if (!block) return std::unexpected("unknown block " + in_quotes(block_id));
    if (!block->write) return std::unexpected("block " + in_quotes(block_id) + " cannot be written");
    // A zeroed scratch image as long as the block. It only gives set something to encode into and
    // is dropped afterwards.
    std::vector<std::uint8_t> image(block->length, 0);
    for (const auto& [field, text] : sets) {
        // The first refused field ends the check, so later fields are not examined.
        if (auto set = block->set(image, field, text); !set) return std::unexpected(set.error().text());
    }
    return {};
}

std::expected<void, std::string> check_modbus(const devices::ModbusDevice& device, std::string_view block_id,
                                              const Sets& sets) {
    // The device-wide write flag is checked before the block is looked up. A read-only device is
    // reported as such even when the block name is also wrong.
    if (!device.write) return std::unexpected("device " + in_quotes(device.id) + " cannot be written");
    const devices::ModbusBlock* block = device.block(block_id);
    if (!block) return std::unexpected("unknown block " + in_quotes(block_id));
    if (!block->writable) return std::unexpected("block " + in_quotes(block_id) + " cannot be written");
    std::vector<std::uint16_t> image(block->count, 0);
    // Defaults go in before any setting, so each setting is encoded over the same starting image.
    // A failing default is reported as the request's error.
    if (auto defaults = block->apply_defaults(image); !defaults) return std::unexpected(defaults.error().text());
    for (const auto& [field, text] : sets) {
        const devices::ModbusField* target = block->field(field);
        // Only a known field whose scale is a ScaleByField is skipped. An unknown field still
        // reaches set, which reports it.
        const bool follows_another = target && target->scale && std::holds_alternative<devices::ScaleByField>(*target->scale);
        if (follows_another) continue;
        if (auto set = block->set(image, field, text); !set) return std::unexpected(set.error().text());
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_write_request(std::string_view device, std::string_view block,
                                                     const Sets& sets) {
    // An id found in both catalogues is checked as a PR device.
    if (const auto* pr = devices::by_id(device)) return check_pr(*pr, block, sets);
    if (const auto* modbus = devices::modbus_by_id(device)) return check_modbus(*modbus, block, sets);
    return std::unexpected("unknown device " + in_quotes(device));
}

}  // namespace qelva::cli
