/*
 * Routes the planning and commit flows to the PR or Modbus family. It also holds the opening that
 * both families' commit flows run before any write telegram: note the commit, re-check the device,
 * then have the host store the backup.
 */
#include "engine/flows/write.hpp"

namespace qelva::flows {

namespace {

Task<Result<void>> commit_opening(core::Io io, std::string what, Task<Result<bool>> unchanged, std::string backup_name,
                                  Bytes backup) {
    QELVA_AWAIT(noted, io.note("commit write: " + what));
    QELVA_AWAIT(same, std::move(unchanged));
    // A false answer means the block read now differs from the one the plan was made from;
    // refusing here keeps every refusal ahead of the first telegram.
    if (!*same) co_return std::unexpected(FlowError::changed_since_plan());
    auto saved = co_await io.save_backup(std::move(backup_name), std::move(backup));
    if (!saved) co_return std::unexpected(FlowError::backup_failed(saved.error().message()));
    // An error from the host is a failed backup; a plain false means the user chose to write
    // without one, and that is only noted.
    if (!*saved) {
        QELVA_AWAIT(skipped, io.note("no backup: written without one, as the user chose (ADR 0004)"));
    }
    co_return Result<void>();
}

template <class FamilyPlan>
Task<Result<void>> opening_of(core::Io io, const FamilyPlan& plan, Task<Result<bool>> unchanged) {
    return commit_opening(io, plan.device->id + " block " + plan.block->id, std::move(unchanged), backup_name(plan),
                          backup_bytes(plan));
}

}  // namespace

nlohmann::json hand_over(Plan plan, const PlanSink& keep) {
    // The JSON is built first because the plan is moved into the sink on the next line.
    nlohmann::json json = plan_json(plan);
    keep(std::move(plan));
    return json;
}

Task<Result<void>> begin_commit(core::Io io, const PrPlan& plan, Task<Result<bool>> unchanged) {
    return opening_of(io, plan, std::move(unchanged));
}

Task<Result<void>> begin_commit(core::Io io, const MbPlan& plan, Task<Result<bool>> unchanged) {
    return opening_of(io, plan, std::move(unchanged));
}

core::FlowTask prepare_write(core::Io io, Dev dev, WriteOptions options, PlanSink keep) {
    // A device that is not PR is taken to be Modbus.
    if (const devices::PrDevice* pr = dev.pr()) {
        co_return co_await prepare_write_pr(io, *pr, std::move(options), std::move(keep));
    }
    co_return co_await prepare_write_mb(io, *dev.modbus(), std::move(options), std::move(keep));
}

core::FlowTask commit_write(core::Io io, Plan plan) {
    if (auto* pr = std::get_if<PrPlan>(&plan)) co_return co_await commit_write_pr(io, std::move(*pr));
    co_return co_await commit_write_mb(io, std::get<MbPlan>(std::move(plan)));
}

}  // namespace qelva::flows
