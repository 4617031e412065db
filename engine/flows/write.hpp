#pragma once
// Writing a configuration is two flows with a human decision between them.
//
// Theory of operation. The planning flow identifies the device, reads the
// block, refuses what must not be written (a damaged stored configuration,
// an active SIL lock, a value the field does not take) and builds a `Plan`:
// the exact image before and after, the telegrams and the changes to show.
// Nothing is written while planning. The commit flow executes exactly one
// plan on the line the planning flow opened: it reads the block again and
// refuses when the device changed, has the host store the backup, sends the
// telegrams, reads back and compares. Every check that can refuse runs before
// the first write telegram; from that telegram on every failure is
// "writeFailed" with the state a fresh read shows. Telegrams are never
// retried and a failed write is never undone: restoring is the user's
// decision, with the backup.
#include <functional>

#include "engine/core/session.hpp"
#include "engine/flows/dev.hpp"
#include "engine/flows/exchange.hpp"
#include "engine/flows/plan.hpp"

namespace qelva::flows {

// Receives the plan of a planning flow just before it ends with success.
using PlanSink = std::function<void(Plan)>;

// The planning flow: ok = the plan JSON.
core::FlowTask prepare_write(core::Io io, Dev dev, WriteOptions options, PlanSink keep);
// The commit flow: ok = {"verified": true, "written": true}.
core::FlowTask commit_write(core::Io io, Plan plan);

// How both families' planning flows end: the plan goes to `keep`, its JSON
// is the flow's result.
nlohmann::json hand_over(Plan plan, const PlanSink& keep);

// The opening both families' commit flows share, before the first write
// telegram: note "commit write: {device} block {block}", make sure the device
// still holds what the plan was made from (`unchanged` reads it again) or
// refuse with "changedSincePlan", and have the host store the plan's backup,
// noting it when the user chose to write without one.
Task<Result<void>> begin_commit(core::Io io, const PrPlan& plan, Task<Result<bool>> unchanged);
Task<Result<void>> begin_commit(core::Io io, const MbPlan& plan, Task<Result<bool>> unchanged);

// The two families' flows, which the ones above dispatch to.
core::FlowTask prepare_write_pr(core::Io io, const devices::PrDevice& device, WriteOptions options, PlanSink keep);
core::FlowTask commit_write_pr(core::Io io, PrPlan plan);
core::FlowTask prepare_write_mb(core::Io io, const devices::ModbusDevice& device, WriteOptions options,
                                PlanSink keep);
core::FlowTask commit_write_mb(core::Io io, MbPlan plan);

inline constexpr std::uint32_t pr_write_timeout_ms = 500;
inline constexpr std::uint32_t pr_write_settle_ms = 1000;
// After a Modbus write the device restarts; it is polled for this long.
inline constexpr std::uint32_t mb_ready_budget_ms = 15000;
inline constexpr std::uint32_t mb_ready_pause_ms = 500;
// Cut of the tool name in the configuration-mode requests.
inline constexpr std::size_t configured_by_length = 32;

}  // namespace qelva::flows
