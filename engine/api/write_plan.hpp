#pragma once
// A write plan: what a planning flow found on the device and what a commit
// flow will make of it. Only planning flows make plans; the user interface
// receives one through Flow::takePlan, shows it, and hands it to a commit
// flow, which works on its own copy.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::api {

class WritePlan {
public:
    // `plan` is the plan JSON (device, block, changes, telegrams, backupName);
    // `before` the write region as read, `after` as it will be written.
    WritePlan(nlohmann::json plan, std::vector<std::uint8_t> before, std::vector<std::uint8_t> after)
        : plan_(std::move(plan)), before_(std::move(before)), after_(std::move(after)) {}

    const nlohmann::json& value() const { return plan_; }
    // The plan JSON as compact text, keys in lexicographic order.
    std::string json() const;
    std::span<const std::uint8_t> before() const { return before_; }
    std::span<const std::uint8_t> after() const { return after_; }

private:
    nlohmann::json plan_;
    std::vector<std::uint8_t> before_;
    std::vector<std::uint8_t> after_;
};

}  // namespace qelva::api
