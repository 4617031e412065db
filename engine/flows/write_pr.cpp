// Planning and committing a write of a PR device: the block's whole write
// region is rewritten page by page, so the plan holds region images.
#include <algorithm>
#include <string>

#include "engine/flows/flows.hpp"
#include "engine/flows/reader.hpp"
#include "engine/flows/secrets.hpp"
#include "engine/flows/write.hpp"

namespace qelva::flows {

namespace {

using core::FlowError;
using core::FlowResult;

// The field whose "LOCK" status refuses every write.
constexpr std::string_view sil_status_field = "confStatus";
constexpr std::string_view sil_enable_field = "enableSil";

std::uint32_t region_address(const devices::PrBlock& block) { return block.write->address; }

// The region as the device holds it now.
Task<Result<Bytes>> region_state(Reader& reader, const PrPlan& plan) {
    co_return co_await reader.pr_area(plan.block->location, region_address(*plan.block), plan.before.size(),
                                      plan.device->max_read_length);
}

// Whether the device still holds the region the plan was made from.
Task<Result<bool>> unchanged_since_plan(Reader& reader, const PrPlan& plan) {
    QELVA_AWAIT(region, region_state(reader, plan));
    co_return *region == plan.before;
}

// The state after a failed write, from a fresh read of the region.
Task<core::DeviceState> state_now(Reader& reader, const PrPlan& plan) {
    auto region = co_await region_state(reader, plan);
    if (!region) co_return core::DeviceState::unknown(region.error().message());
    co_return state_of(plan, *region);
}

// The status field of a SIL device reads "LOCK" while the device is locked.
Task<Result<bool>> sil_locked(Reader& reader, const devices::PrDevice& device) {
    for (const devices::PrBlock& block : device.blocks) {
        const devices::PrField* field = block.field(sil_status_field);
        if (!field) continue;
        QELVA_AWAIT(status, reader.pr_area(block.location, block.address + field->offset, field->kind.size(),
                                           device.max_read_length));
        const Bytes lock{'L', 'O', 'C', 'K'};
        if (*status == lock) co_return true;
    }
    co_return false;
}

bool sil_enabled(const devices::PrReadout& readout) {
    const devices::PrDecodedField* field = readout.get(sil_enable_field);
    if (!field) return false;
    const auto* flag = std::get_if<devices::Bool>(&field->value);
    return flag && flag->value;
}

}  // namespace

core::FlowTask prepare_write_pr(core::Io io, const devices::PrDevice& device, WriteOptions options, PlanSink keep) {
    // The whole identification flow, as a read does: it also reads the
    // identification block, so a device that cannot deliver it is not written.
    Candidates only{Dev(device)};
    QELVA_AWAIT(found, identify_flow(io, std::move(only)));
    QELVA_AWAIT(noted, io.note("prepare write: " + device.id + " block " + options.block));

    const devices::PrBlock* block = device.block(options.block);
    if (!block) co_return std::unexpected(FlowError::device("unknown block '" + options.block + "'"));
    if (!block->write) co_return std::unexpected(FlowError::device("block '" + options.block + "' cannot be written"));
    const devices::PrWriteSettings& region = *block->write;
    // A description whose block lies outside its own write region cannot be
    // written safely; loading should have refused it.
    if (block->address < region.address || block->address - region.address + block->length > region.length) {
        co_return std::unexpected(FlowError::device("block '" + options.block + "' cannot be written"));
    }
    const std::size_t offset = block->address - region.address;

    Reader reader(io, device);
    QELVA_AWAIT(before, reader.pr_area(block->location, region.address, region.length, device.max_read_length));
    const auto image_at = before->begin() + static_cast<std::ptrdiff_t>(offset);
    Bytes image(image_at, image_at + block->length);

    auto old_values = block->decode(image, false);
    if (!old_values) co_return std::unexpected(FlowError::device(old_values.error().text()));
    if (old_values->crc == devices::CrcVerdict::wrong) co_return std::unexpected(FlowError::corrupt_block(block->id));
    if (sil_enabled(*old_values)) co_return std::unexpected(FlowError::sil_active());
    QELVA_AWAIT(locked, sil_locked(reader, device));
    if (*locked) co_return std::unexpected(FlowError::sil_active());
    for (const auto& [field, text] : options.sets) {
        if (field == sil_enable_field) co_return std::unexpected(FlowError::sil_change());
    }

    Bytes changed = image;
    for (const auto& [field, text] : options.sets) {
        if (auto set = block->set(changed, field, text); !set) {
            co_return std::unexpected(FlowError::device(set.error().text()));
        }
    }
    if (auto crc = block->update_crc(changed); !crc) co_return std::unexpected(FlowError::device(crc.error().text()));
    auto new_values = block->decode(changed, false);
    if (!new_values) co_return std::unexpected(FlowError::device(new_values.error().text()));
    auto telegrams = block->write_requests(*before, changed);
    if (!telegrams) co_return std::unexpected(FlowError::device(telegrams.error().text()));

    PrPlan plan;
    plan.changes = changes_json(*old_values, *new_values);
    plan.before = *before;
    plan.after = *before;
    std::ranges::copy(changed, plan.after.begin() + static_cast<std::ptrdiff_t>(offset));
    plan.telegrams = std::move(*telegrams);
    plan.device = &device;
    plan.block = block;
    co_return hand_over(std::move(plan), keep);
}

core::FlowTask commit_write_pr(core::Io io, PrPlan plan) {
    Reader reader(io, *plan.device);
    QELVA_AWAIT(begun, begin_commit(io, plan, unchanged_since_plan(reader, plan)));

    // From the first telegram on, the device may hold anything: every failure
    // reports what a fresh read shows.
    const std::size_t n = plan.telegrams.size();
    for (std::size_t i = 0; i < n; ++i) {
        const pr::WriteRequest& telegram = plan.telegrams[i];
        std::string reason;
        Bytes bytes = telegram.encode();
        core::Expectation expectation = [](std::span<const std::uint8_t>) { return pr::frame_overhead; };
        core::Secrets secrets = secrets_of(*plan.device, telegram);
        auto answer = co_await io.transact(std::move(bytes), pr_write_timeout_ms, std::move(expectation),
                                           std::move(secrets));
        if (!answer) {
            reason = answer.error().message();
        } else if (auto checked = telegram.parse_response(*answer); !checked) {
            reason = checked.error().message();
        } else {
            continue;
        }
        auto state = co_await state_now(reader, plan);
        co_return std::unexpected(FlowError::write_failed(
            "telegram " + std::to_string(i + 1) + " of " + std::to_string(n) + " (Loc " +
                std::to_string(telegram.location()) + " @" + hex_address(telegram.address()) + ") failed: " + reason,
            std::move(state)));
    }

    Result<Bytes> written = std::unexpected(FlowError::io(core::IoError::failed("")));
    if (auto slept = co_await io.sleep(pr_write_settle_ms); !slept) {
        written = std::unexpected(io_error(std::move(slept.error())));
    } else {
        written = co_await region_state(reader, plan);
    }
    if (!written) {
        std::string reason = written.error().message();
        co_return std::unexpected(FlowError::write_failed("written, but the read-back failed: " + reason,
                                                          core::DeviceState::unknown(reason)));
    }
    if (*written != plan.after) {
        co_return std::unexpected(
            FlowError::write_failed("read-back differs at " + differing_addresses(plan, *written), state_of(plan, *written)));
    }
    // The device holds the plan: a note the host cannot take changes nothing about that.
    auto noted = co_await io.note("written and verified");
    (void)noted;
    co_return nlohmann::json{{"verified", true}, {"written", true}};
}

}  // namespace qelva::flows
