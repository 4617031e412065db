/*
 * Turns a PR or Modbus write plan into what the engine shows and stores: the plan JSON with its
 * changes, telegram texts and backup name, and the backup bytes. After a commit, it also judges a
 * fresh read against the plan. Most functions visit the Plan variant and reach both alternatives
 * through their shared members device, block, changes and restore. The rest compare two readouts
 * field by field, or compare a read against the plan's before and after images.
 */
#include "engine/flows/plan.hpp"

#include <algorithm>

#include "engine/core/hex.hpp"

namespace qelva::flows {

namespace {

// Merges several lambdas into one visitor, so that std::visit picks the one whose parameter
// matches PrPlan or MbPlan.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
// clang 16 does not deduce an aggregate's template arguments by itself.
template <class... F>
Overload(F...) -> Overload<F...>;

const std::string& device_id(const Plan& plan) {
    return std::visit([](const auto& p) -> const std::string& { return p.device->id; }, plan);
}

const std::string& block_id(const Plan& plan) {
    return std::visit([](const auto& p) -> const std::string& { return p.block->id; }, plan);
}

// Fields are paired by index, which assumes both readouts list the same block's fields in the same
// order; fields beyond the shorter readout are ignored. By default a field is listed when its JSON
// differs. With `every`, every field that is not secret is listed.
template <class Readout>
nlohmann::json changes_of(const Readout& before, const Readout& after, bool every = false) {
    nlohmann::json changes = nlohmann::json::array();
    const std::size_t n = std::min(before.fields.size(), after.fields.size());
    for (std::size_t i = 0; i < n; ++i) {
        nlohmann::json old_value = devices::to_json(before.fields[i].value);
        nlohmann::json new_value = devices::to_json(after.fields[i].value);
        // The comparison uses the JSON forms, so two values that convert to the same JSON count as
        // unchanged.
        if (every ? before.fields[i].field->secret : old_value == new_value) continue;
        changes.push_back({{"field", before.fields[i].field->id}, {"old", old_value}, {"new", new_value}});
    }
    return changes;
}

// Whether the device holds the plan's result already: writing would change nothing.
bool holds_after(const Plan& plan) {
    // A PR plan holds its result when its before and after images are equal; a Modbus plan does
    // when it has no FC16 request to send.
    return std::visit(Overload{
                          [](const PrPlan& p) { return p.before == p.after; },
                          [](const MbPlan& p) { return p.telegrams.empty(); },
                      },
                      plan);
}

}  // namespace

std::string hex_address(std::uint32_t address) { return "0x" + core::hex_digits(address); }

std::string telegram_text(const pr::WriteRequest& request) {
    return "Loc " + std::to_string(request.location()) + " @" + hex_address(request.address()) + ": " +
           std::to_string(request.data().size()) + " B";
}

std::string telegram_text(const modbus::WriteRegistersRequest& request) {
    return "FC16 HR " + std::to_string(request.start()) + " x" + std::to_string(request.values().size());
}

std::vector<std::string> telegram_texts(const Plan& plan) {
    std::vector<std::string> texts;
    std::visit(Overload{
                   [&](const PrPlan& p) {
                       for (const auto& t : p.telegrams) texts.push_back(telegram_text(t));
                   },
                   [&](const MbPlan& p) {
                       // Mode on and off bracket the register writes, so the texts follow the
                       // order in which the requests are sent.
                       if (p.mode) texts.emplace_back("0x46 configuration mode on");
                       for (const auto& t : p.telegrams) texts.push_back(telegram_text(t));
                       if (p.mode) texts.emplace_back("0x46 configuration mode off");
                   },
               },
               plan);
    return texts;
}

std::string backup_name(const devices::PrDevice& device, const devices::PrBlock& block) {
    // A block with a separate write address is named after that address, so the name matches the
    // region the backup covers: location 3 with write address 0x80 gives "..._loc3-0x80.bin".
    return device.id + "_" + block.id + "_loc" + std::to_string(block.location) + "-" +
           hex_address(block.write ? block.write->address : block.address) + ".bin";
}

std::string backup_name(const devices::ModbusDevice& device, const devices::ModbusBlock& block) {
    return device.id + "_" + block.id + "_hr" + std::to_string(block.start) + ".bin";
}

std::string backup_name(const Plan& plan) {
    return std::visit([](const auto& p) { return backup_name(*p.device, *p.block); }, plan);
}

core::Bytes backup_bytes(const Plan& plan) {
    return std::visit(Overload{
                          [](const PrPlan& p) { return p.before; },
                          [](const MbPlan& p) {
                              core::Bytes bytes;
                              // Each register becomes two bytes, high byte first: 0x1234 gives
                              // 0x12 then 0x34, so n registers give 2n bytes.
                              bytes.reserve(2 * p.before.size());
                              for (std::uint16_t value : p.before) {
                                  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
                                  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
                              }
                              return bytes;
                          },
                      },
                      plan);
}

nlohmann::json plan_json(const Plan& plan) {
    // changes is copied out of whichever alternative the plan holds, since each alternative has
    // its own member.
    const auto changes = std::visit([](const auto& p) { return p.changes; }, plan);
    nlohmann::json json{
        {"device", device_id(plan)},
        {"block", block_id(plan)},
        {"changes", changes},
        {"telegrams", telegram_texts(plan)},
        {"backupName", backup_name(plan)},
    };
    const auto& restore = std::visit([](const auto& p) -> const std::optional<RestoreFacts>& { return p.restore; }, plan);
    if (restore) {
        // "identical" is worked out from the plan's images each time; it is not stored in
        // RestoreFacts.
        json["restore"] = {{"file", restore->file}, {"damaged", restore->damaged}, {"identical", holds_after(plan)}};
    }
    return json;
}

core::DeviceState state_of(const PrPlan& plan, std::span<const std::uint8_t> region) {
    // `before` is tested first, so a plan whose before and after are equal always reads as
    // unchanged, never as written.
    if (std::ranges::equal(region, plan.before)) return core::DeviceState::unchanged();
    if (std::ranges::equal(region, plan.after)) return core::DeviceState::written();
    return core::DeviceState::mixed();
}

core::DeviceState state_of(const MbPlan& plan, std::span<const std::uint16_t> registers) {
    // A read can be judged only when it has exactly as many registers as the plan's images, and
    // both images have the same length.
    if (registers.size() != plan.before.size() || plan.after.size() != plan.before.size()) {
        return core::DeviceState::mixed();
    }
    bool as_after = true;
    bool as_before = true;
    for (const auto& request : plan.telegrams) {
        // A request's start is an absolute register number. Subtracting the block's start gives
        // its index into the images: block start 10 and request start 12 give index 2. Registers
        // that no request writes are never compared.
        const std::size_t first = request.start() - plan.block->start;
        for (std::size_t i = 0; i < request.values().size(); ++i) {
            const std::size_t at = first + i;
            if (at >= registers.size()) return core::DeviceState::mixed();
            as_after = as_after && registers[at] == plan.after[at];
            as_before = as_before && registers[at] == plan.before[at];
        }
    }
    // written is tested first, so a match with both images reads as written. With no telegrams
    // both flags stay true, and the result is written.
    if (as_after) return core::DeviceState::written();
    if (as_before) return core::DeviceState::unchanged();
    return core::DeviceState::mixed();
}

std::string differing_addresses(const PrPlan& plan, std::span<const std::uint8_t> region) {
    const std::uint32_t base = plan.block->write ? plan.block->write->address : plan.block->address;
    std::string text;
    // Bytes past the end of either side count as differing, so a short read lists the missing
    // addresses too: with a 4-byte after image and a 3-byte region at base 0x80, 0x83 is listed.
    const std::size_t n = std::max(region.size(), plan.after.size());
    for (std::size_t i = 0; i < n; ++i) {
        const bool same = i < region.size() && i < plan.after.size() && region[i] == plan.after[i];
        if (same) continue;
        if (!text.empty()) text += ", ";
        text += hex_address(base + static_cast<std::uint32_t>(i));
    }
    return text;
}

nlohmann::json changes_json(const devices::PrReadout& before, const devices::PrReadout& after) {
    return changes_of(before, after);
}

nlohmann::json changes_json(const devices::ModbusReadout& before, const devices::ModbusReadout& after) {
    return changes_of(before, after);
}

nlohmann::json every_field_json(const devices::PrReadout& before, const devices::PrReadout& after) {
    return changes_of(before, after, true);
}

}  // namespace qelva::flows
