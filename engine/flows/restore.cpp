/*
 * Decides from a backup file's name and length alone which block of a PR or Modbus device the
 * backup restores, and hands the planning to the flow of the device's family. The name, stripped
 * of folders and of a leading time stamp, is first matched against each block's backup_name.
 * Failing that, it is matched against the catalogue's other built-in devices, so that a backup of
 * another type is named in the refusal. Failing that, the caller's block option is used. The block
 * found must exist, be writable and have exactly the backup's length.
 */
#include "engine/flows/restore.hpp"

#include <algorithm>
#include <cctype>

#include "engine/devices/catalogue.hpp"

namespace qelva::flows {

namespace {

// Also true for an empty text; without_time only passes it fixed-length slices.
bool digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The name without the "YYYYMMDD_HHMMSS_" time the tools put in front.
std::string_view without_time(std::string_view name) {
    // Sixteen characters: eight digits, '_', six digits, '_'. For "20261214_093000_x.bin" the
    // result is "x.bin"; a name of exactly 16 characters keeps its stamp, since nothing would be
    // left.
    constexpr std::size_t stamp = 16;
    if (name.size() > stamp && digits(name.substr(0, 8)) && name[8] == '_' && digits(name.substr(9, 6)) &&
        name[15] == '_') {
        return name.substr(stamp);
    }
    return name;
}

// A PR block is writable when it has a write region; a Modbus block also needs the device to have
// a write description.
bool writable(const devices::PrDevice&, const devices::PrBlock& block) { return block.write.has_value(); }
bool writable(const devices::ModbusDevice& device, const devices::ModbusBlock& block) {
    return device.write.has_value() && block.writable;
}

std::size_t backup_size(const devices::PrBlock& block) { return block.write ? block.write->length : 0; }
// Two bytes for each of block.count registers: a count of 10 gives 20 bytes.
std::size_t backup_size(const devices::ModbusBlock& block) { return 2u * block.count; }

// The block of `device` whose backup carries this name, if any.
template <class Device>
const auto* block_named(const Device& device, std::string_view name) {
    // The null gets the block pointer type so that both returns have one type.
    const decltype(&device.blocks.front()) none = nullptr;
    for (const auto& block : device.blocks) {
        if (backup_name(device, block) == name) return &block;
    }
    return none;
}

// "{device} block '{block}'" of the built-in device whose backup carries this name.
std::optional<std::string> other_device_named(std::string_view name, std::string_view except) {
    // PR devices are searched before Modbus ones, skipping the device at hand by id; the first
    // match wins.
    for (const auto& device : devices::builtin()) {
        if (device.id == except) continue;
        if (const auto* block = block_named(device, name)) return device.id + " block '" + block->id + "'";
    }
    for (const auto& device : devices::builtin_modbus()) {
        if (device.id == except) continue;
        if (const auto* block = block_named(device, name)) return device.id + " block '" + block->id + "'";
    }
    return std::nullopt;
}

template <class Device>
std::string backup_names(const Device& device) {
    // Only writable blocks are listed, comma-separated, for the refusal that asks for a block.
    std::string names;
    for (const auto& block : device.blocks) {
        if (!writable(device, block)) continue;
        names += (names.empty() ? "" : ", ") + backup_name(device, block);
    }
    return names;
}

template <class Device>
auto restored_block_of(const Device& device, const RestoreOptions& options)
    -> Result<decltype(&device.blocks.front())> {
    const std::string file = backup_file_name(options.file);
    // Folders are dropped before the stamp test, while the refusals quote the file name with its
    // stamp.
    const std::string_view name = without_time(file);
    std::string block_id;
    if (const auto* named = block_named(device, name)) {
        // A name that says its block wins, and a block option may only confirm it.
        if (options.block && *options.block != named->id) {
            return std::unexpected(FlowError::backup_mismatch(file + " is a backup of block '" + named->id +
                                                              "', not of block '" + *options.block + "'"));
        }
        block_id = named->id;
    } else if (auto other = other_device_named(name, device.id)) {
        return std::unexpected(
            FlowError::backup_mismatch(file + " is a backup of a " + *other + ", the device is a " + device.id));
    } else if (options.block) {
        block_id = *options.block;
    } else {
        return std::unexpected(FlowError::backup_mismatch(file + " is not named as a backup of a " + device.id + " (" +
                                                          backup_names(device) + "): give its block"));
    }
    // Also reached with a bare block option, which may name no block or an unwritable one.
    const auto* block = device.block(block_id);
    if (!block) return std::unexpected(FlowError::backup_mismatch("the " + device.id + " has no block '" + block_id + "'"));
    if (!writable(device, *block)) {
        return std::unexpected(
            FlowError::backup_mismatch("block '" + block_id + "' of the " + device.id + " cannot be written"));
    }
    if (options.bytes.size() != backup_size(*block)) {
        return std::unexpected(FlowError::backup_mismatch(
            file + " has " + std::to_string(options.bytes.size()) + " bytes, a backup of block '" + block_id +
            "' of the " + device.id + " has " + std::to_string(backup_size(*block))));
    }
    return block;
}

}  // namespace

std::string backup_file_name(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

Result<const devices::PrBlock*> restored_block(const devices::PrDevice& device, const RestoreOptions& options) {
    return restored_block_of(device, options);
}

Result<const devices::ModbusBlock*> restored_block(const devices::ModbusDevice& device,
                                                   const RestoreOptions& options) {
    return restored_block_of(device, options);
}

core::FlowTask prepare_restore(core::Io io, Dev dev, RestoreOptions options, PlanSink keep) {
    // Any Dev without a PR device goes to the Modbus flow.
    if (const devices::PrDevice* pr = dev.pr()) {
        co_return co_await prepare_restore_pr(io, *pr, std::move(options), std::move(keep));
    }
    co_return co_await prepare_restore_mb(io, *dev.modbus(), std::move(options), std::move(keep));
}

}  // namespace qelva::flows
