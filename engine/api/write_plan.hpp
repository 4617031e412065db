#pragma once
// A write plan: what a planning flow found on the device and what a commit
// flow will make of it. Only planning flows make plans; the user interface
// receives one through Flow::takePlan, shows it, and hands it to a commit
// flow, which works on its own copy, so the plan stays usable.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/flows/plan.hpp"

namespace qelva::api {

class WritePlan {
public:
    explicit WritePlan(flows::Plan plan);

    const flows::Plan& plan() const { return plan_; }
    // The plan JSON (device, block, changes, telegrams, backupName).
    const nlohmann::json& value() const { return json_; }
    // The plan JSON as compact text, keys in lexicographic order.
    std::string json() const;
    // The image as read while planning and as it will be written: the write
    // region of a PR block, the registers of a Modbus block high byte first.
    std::span<const std::uint8_t> before() const { return before_; }
    std::span<const std::uint8_t> after() const { return after_; }

private:
    flows::Plan plan_;
    nlohmann::json json_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> after_;
};

}  // namespace qelva::api
