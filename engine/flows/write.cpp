#include "engine/flows/write.hpp"

namespace qelva::flows {

core::FlowTask prepare_write(core::Io io, Dev dev, WriteOptions options, PlanSink keep) {
    if (const devices::Device* pr = dev.pr()) co_return co_await prepare_write_pr(io, *pr, std::move(options), std::move(keep));
    co_return co_await prepare_write_mb(io, *dev.modbus(), std::move(options), std::move(keep));
}

core::FlowTask commit_write(core::Io io, Plan plan) {
    if (auto* pr = std::get_if<PrPlan>(&plan)) co_return co_await commit_write_pr(io, std::move(*pr));
    co_return co_await commit_write_mb(io, std::get<MbPlan>(std::move(plan)));
}

}  // namespace qelva::flows
