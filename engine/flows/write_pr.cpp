// Planning and committing a write of a PR device: the block's whole write
// region is rewritten page by page, so the plan holds region images.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/flows/flows.hpp"
#include "engine/flows/reader.hpp"
#include "engine/flows/restore.hpp"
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

// Where the block starts in its write region; none for a description whose
// block lies outside its own write region, which cannot be written safely
// (loading should have refused it).
std::optional<std::size_t> offset_in_region(const devices::PrBlock& block) {
    const devices::PrWriteSettings& region = *block.write;
    if (block.address < region.address || block.address - region.address + block.length > region.length) {
        return std::nullopt;
    }
    return block.address - region.address;
}

Bytes block_image(const Bytes& region, std::size_t offset, const devices::PrBlock& block) {
    const auto at = region.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(at, at + block.length);
}

// A decoded value in a message: an option by its name, a number as it is.
std::string shown(const nlohmann::json& value) {
    const nlohmann::json& named = value.is_object() && value.contains("value") ? value["value"] : value;
    return named.is_string() ? named.get<std::string>() : named.dump();
}

// A backup of another device number or variant: the identification fields
// the restored block holds (the ve3114 its device number, the ra9202 also a
// copy of its variant) must be the device's. `current` is the block as read.
Task<Result<void>> same_identity(Reader& reader, const devices::PrDevice& device, const devices::PrBlock& block,
                                 const devices::PrReadout& current, const devices::PrReadout& restored,
                                 const std::string& file) {
    const devices::PrBlock* ident = device.block(device.identification.block);
    if (!ident) co_return std::unexpected(FlowError::device("unknown block '" + device.identification.block + "'"));
    std::optional<devices::PrReadout> read;
    if (ident != &block) {
        QELVA_AWAIT(bytes, reader.pr_area(ident->location, ident->address, ident->length, device.max_read_length));
        auto decoded = ident->decode(*bytes, false);
        if (!decoded) co_return std::unexpected(FlowError::device(decoded.error().text()));
        read = std::move(*decoded);
    }
    const devices::PrReadout& identity = read ? *read : current;
    std::vector<std::string> fields{device.identification.device_no_field};
    if (device.identification.variant_field) fields.push_back(*device.identification.variant_field);
    for (const std::string& id : fields) {
        const devices::PrDecodedField* theirs = restored.get(id);
        const devices::PrDecodedField* ours = identity.get(id);
        if (!theirs || !ours) continue;
        const nlohmann::json backup_value = devices::to_json(theirs->value);
        const nlohmann::json device_value = devices::to_json(ours->value);
        if (backup_value != device_value) {
            co_return std::unexpected(FlowError::backup_mismatch(file + " holds " + id + " " + shown(backup_value) +
                                                                 ", the device " + shown(device_value)));
        }
    }
    co_return Result<void>();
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
    const auto offset = offset_in_region(*block);
    if (!offset) co_return std::unexpected(FlowError::device("block '" + options.block + "' cannot be written"));

    Reader reader(io, device);
    QELVA_AWAIT(before, reader.pr_area(block->location, region.address, region.length, device.max_read_length));
    Bytes image = block_image(*before, *offset, *block);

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
    std::ranges::copy(changed, plan.after.begin() + static_cast<std::ptrdiff_t>(*offset));
    plan.telegrams = std::move(*telegrams);
    plan.device = &device;
    plan.block = block;
    co_return hand_over(std::move(plan), keep);
}

core::FlowTask prepare_restore_pr(core::Io io, const devices::PrDevice& device, RestoreOptions options,
                                  PlanSink keep) {
    // The file is judged by its name and length before the line is touched.
    auto target = restored_block(device, options);
    if (!target) co_return std::unexpected(std::move(target.error()));
    const devices::PrBlock& block = **target;
    const std::string file = backup_file_name(options.file);
    const auto offset = offset_in_region(block);
    if (!offset) co_return std::unexpected(FlowError::device("block '" + block.id + "' cannot be written"));
    const Bytes restored_image = block_image(options.bytes, *offset, block);
    auto restored = block.decode(restored_image, false);
    if (!restored) co_return std::unexpected(FlowError::device(restored.error().text()));
    if (restored->crc == devices::CrcVerdict::wrong) co_return std::unexpected(FlowError::backup_corrupt(file, block.id));

    Candidates only{Dev(device)};
    QELVA_AWAIT(found, identify_flow(io, std::move(only)));
    QELVA_AWAIT(noted, io.note("prepare restore: " + device.id + " block " + block.id + " from " + file));
    const devices::PrWriteSettings& region = *block.write;
    Reader reader(io, device);
    QELVA_AWAIT(before, reader.pr_area(block.location, region.address, region.length, device.max_read_length));
    auto current = block.decode(block_image(*before, *offset, block), false);
    if (!current) co_return std::unexpected(FlowError::device(current.error().text()));
    QELVA_AWAIT(same, same_identity(reader, device, block, *current, *restored, file));
    // As every write: refused while SIL is on, and never the write that turns it on.
    if (sil_enabled(*current)) co_return std::unexpected(FlowError::sil_active());
    QELVA_AWAIT(locked, sil_locked(reader, device));
    if (*locked) co_return std::unexpected(FlowError::sil_active());
    if (sil_enabled(*restored)) co_return std::unexpected(FlowError::sil_change());

    // The backup holds the whole region: placed into itself, it is sent as it is.
    auto telegrams = block.write_requests(options.bytes, restored_image);
    if (!telegrams) co_return std::unexpected(FlowError::device(telegrams.error().text()));
    const bool damaged = current->crc == devices::CrcVerdict::wrong;
    PrPlan plan;
    plan.changes = damaged ? every_field_json(*current, *restored) : changes_json(*current, *restored);
    plan.before = std::move(*before);
    plan.after = std::move(options.bytes);
    plan.telegrams = std::move(*telegrams);
    plan.device = &device;
    plan.block = &block;
    plan.restore = RestoreFacts{file, damaged};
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
