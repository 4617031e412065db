#pragma once
// Write plans: what a planning flow found on the device and exactly what a
// commit flow will send. A plan is plain data: the image before and after,
// the telegrams in sending order, the field changes for display and the
// device and block it belongs to. Both write flows and the engine interface
// share it; the functions here are the pure parts of planning and
// committing (texts, names, the state comparison).
//
// A Modbus plan carries the device's configuration password inside its
// configuration-mode requests. Nothing here renders those requests as text:
// the plan JSON names them only by their purpose.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/flow_error.hpp"
#include "engine/core/modbus_rtu.hpp"
#include "engine/core/pr.hpp"
#include "engine/core/step.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::flows {

// The arguments of a write request. `sets` keeps the order in which the
// values are applied (ascending field id, as in the parsed JSON object).
struct WriteOptions {
    std::vector<std::pair<std::string, std::string>> sets;
    std::string block;
    std::string tool;  // Modbus only: the configuredBy text
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
};

// What a restore plan adds: the backup file it writes back, and whether the
// device's current content is damaged (its stored structure CRC is wrong), so
// that its old values mean nothing.
struct RestoreFacts {
    std::string file;
    bool damaged = false;
};

// Device and block point into the catalogue, which never changes once built.
struct PrPlan {
    nlohmann::json changes = nlohmann::json::array();
    core::Bytes before;  // the whole write region as read while planning
    core::Bytes after;   // the region as it will be after the write
    std::vector<pr::WriteRequest> telegrams;
    const devices::PrDevice* device = nullptr;
    const devices::PrBlock* block = nullptr;
    std::optional<RestoreFacts> restore;
};

struct ModeRequests {
    modbus::ConfigModeRequest on;
    modbus::ConfigModeRequest off;
};

struct MbPlan {
    nlohmann::json changes = nlohmann::json::array();
    std::vector<std::uint16_t> before;  // all registers of the block
    std::vector<std::uint16_t> after;
    std::vector<modbus::WriteRegistersRequest> telegrams;
    std::optional<ModeRequests> mode;  // only with configMode and at least one FC16 request
    const devices::ModbusDevice* device = nullptr;
    const devices::ModbusBlock* block = nullptr;
    std::uint32_t settle_ms = 0;
    std::optional<RestoreFacts> restore;
};

using Plan = std::variant<PrPlan, MbPlan>;

// {"backupName", "block", "changes", "device", "telegrams"}, and for a
// restore plan "restore": {"file", "damaged", "identical"} ("identical": the
// device holds the backup's content already).
nlohmann::json plan_json(const Plan& plan);

// "Loc 3 @0x80: 32 B"
std::string telegram_text(const pr::WriteRequest& request);
// "FC16 HR 9 x1"
std::string telegram_text(const modbus::WriteRegistersRequest& request);
std::vector<std::string> telegram_texts(const Plan& plan);

// "ra9202_config_loc3-0x80.bin", "rozOviz_config_hr0.bin": the name of a
// block's backup, which a restore recognises again.
std::string backup_name(const devices::PrDevice& device, const devices::PrBlock& block);
std::string backup_name(const devices::ModbusDevice& device, const devices::ModbusBlock& block);
std::string backup_name(const Plan& plan);
// The region as read (PR), or the registers high byte first (Modbus).
core::Bytes backup_bytes(const Plan& plan);

// What the device holds, judged from a fresh read: the whole region for a PR
// plan (`before` tested first), only the registers its FC16 requests write for
// a Modbus plan (`after` tested first). A read of the wrong size is "mixed":
// it holds neither image.
core::DeviceState state_of(const PrPlan& plan, std::span<const std::uint8_t> region);
core::DeviceState state_of(const MbPlan& plan, std::span<const std::uint16_t> registers);

// The device addresses of the region bytes that differ from `after`, as
// "0x85, 0x86".
std::string differing_addresses(const PrPlan& plan, std::span<const std::uint8_t> region);

// One {"field", "new", "old"} entry per field whose JSON form differs, in the
// block's field order. Both readouts come from the same block.
nlohmann::json changes_json(const devices::PrReadout& before, const devices::PrReadout& after);
nlohmann::json changes_json(const devices::ModbusReadout& before, const devices::ModbusReadout& after);

// One {"field", "new", "old"} entry for every field that is not secret, the
// same or not: a restore over a damaged block, whose old values mean nothing.
nlohmann::json every_field_json(const devices::PrReadout& before, const devices::PrReadout& after);

// "0x" and upper-case hexadecimal without leading zeros.
std::string hex_address(std::uint32_t address);

}  // namespace qelva::flows
