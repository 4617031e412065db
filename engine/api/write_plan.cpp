/*
 * Builds a WritePlan from a flows::Plan. It keeps the plan, renders its JSON once, and flattens
 * the before and after images to bytes: a PR plan's bytes are copied, and each Modbus register is
 * split high byte first.
 */
#include "engine/api/write_plan.hpp"

#include "engine/api/json_text.hpp"

namespace qelva::api {

namespace {

// The register 0x1234 becomes 12 34; n registers give 2n bytes.
std::vector<std::uint8_t> high_first(std::span<const std::uint16_t> registers) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 * registers.size());
    for (std::uint16_t value : registers) {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return bytes;
}

}  // namespace

// json_ is made from plan_, not from the moved-from plan. This works because plan_ is declared
// before json_ and so is initialised first.
WritePlan::WritePlan(flows::Plan plan) : plan_(std::move(plan)), json_(flows::plan_json(plan_)) {
    if (const auto* pr = std::get_if<flows::PrPlan>(&plan_)) {
        before_ = pr->before;
        after_ = pr->after;
    } else {
        const auto& mb = std::get<flows::MbPlan>(plan_);
        before_ = high_first(mb.before);
        after_ = high_first(mb.after);
    }
}

std::string WritePlan::json() const {
    return json_text(json_);
}

}  // namespace qelva::api
