#pragma once
// Restoring a backup: the bytes a commit saved before it wrote a block,
// written back as an ordinary write plan, which the commit flow executes
// like any other (re-read and "changedSincePlan", backup of the current
// content first, the device's write steps, read-back and device state).
//
// Theory of operation. A backup is named by `backup_name` (plan.hpp), with or
// without the "YYYYMMDD_HHMMSS_" time the tools put in front; the name says
// the device type, the block and, for a PR device, the write region. A
// renamed file is given its block. Before the line is touched the planning
// flow refuses a backup whose name or length does not fit the device
// ("backupMismatch"); then it identifies the device, reads the block and
// refuses a backup whose own structure CRC is wrong ("backupCorrupt"), one
// of another device number or variant ("backupMismatch"), and a SIL device
// as every write does ("silActive", "silChange"). The plan's `before` is the
// block as read, its `after` exactly the backup's bytes; only read-only
// fields of a Modbus block keep what the device holds, since the device
// keeps them about itself (it records who configured it and when) and would
// overwrite them while the write is verified.
//
// Restoring is the one write allowed over a block whose stored CRC is wrong:
// the user brings content known to be good. The plan then says so
// ("restore": {"damaged": true}) and lists every field, since the old values
// of a damaged block mean nothing.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/session.hpp"
#include "engine/flows/dev.hpp"
#include "engine/flows/exchange.hpp"
#include "engine/flows/plan.hpp"
#include "engine/flows/write.hpp"

namespace qelva::flows {

struct RestoreOptions {
    std::string file;                  // the backup's file name; folders in front are ignored
    std::optional<std::string> block;  // the block of a file whose name does not say it
    Bytes bytes;                       // the backup's whole content
    std::string tool;                  // Modbus only: the configuredBy text
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
};

// The planning flow: ok = the plan JSON, with "restore": {"file", "damaged", "identical"}.
core::FlowTask prepare_restore(core::Io io, Dev dev, RestoreOptions options, PlanSink keep);

// The block a backup of this device restores, judged by the file's name and
// length alone, or the "backupMismatch" refusal that says why it does not fit.
Result<const devices::PrBlock*> restored_block(const devices::PrDevice& device, const RestoreOptions& options);
Result<const devices::ModbusBlock*> restored_block(const devices::ModbusDevice& device,
                                                   const RestoreOptions& options);

// "ve3114_config_loc3-0x0.bin" of "backups/20261214_093000_ve3114_config_loc3-0x0.bin".
std::string backup_file_name(std::string_view path);

// The two families' flows, which prepare_restore dispatches to.
core::FlowTask prepare_restore_pr(core::Io io, const devices::PrDevice& device, RestoreOptions options,
                                  PlanSink keep);
core::FlowTask prepare_restore_mb(core::Io io, const devices::ModbusDevice& device, RestoreOptions options,
                                  PlanSink keep);

}  // namespace qelva::flows
