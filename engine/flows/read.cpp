/*
 * Reads the blocks of an identified device and builds the configuration document the read flows
 * return. read_pr reads and decodes each PR block in turn and takes the variant from the
 * identification block. read_modbus first reads every register block, then decodes them with a
 * lookup that serves scale fields from this read or, failing that, from a configuration document
 * the caller holds. A live read keeps only the blocks marked live, and with secrets each block
 * also carries its raw content.
 */
#include "engine/flows/read.hpp"

#include "engine/core/hex.hpp"
#include "engine/flows/identify.hpp"

namespace qelva::flows {

namespace {

using nlohmann::json;

// A block without a CRC gives null rather than true or false.
json crc_json(devices::CrcVerdict verdict) {
    switch (verdict) {
        case devices::CrcVerdict::ok: return true;
        case devices::CrcVerdict::wrong: return false;
        case devices::CrcVerdict::none: break;
    }
    return nullptr;
}

std::string register_text(std::span<const std::uint16_t> values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ' ';
        // Each register becomes four hex digits, separated by spaces: registers 0x12 and 0xAB give
        // "0012 00AB".
        out += core::hex_digits(values[i], 4);
    }
    return out;
}

// The raw number of a field as a configuration document holds it; none when
// the document has no such value.
std::optional<std::int64_t> held_raw_number(const json& config, std::string_view block, std::string_view field) {
    // The path walked is blocks, then the block id, then fields, then the field id. Any missing or
    // wrongly typed level yields none, so a null or partial document never fails the read.
    if (!config.is_object()) return std::nullopt;
    const auto blocks = config.find("blocks");
    if (blocks == config.end() || !blocks->is_object()) return std::nullopt;
    const auto held = blocks->find(block);
    if (held == blocks->end() || !held->is_object()) return std::nullopt;
    const auto fields = held->find("fields");
    if (fields == held->end() || !fields->is_object()) return std::nullopt;
    const auto value = fields->find(field);
    if (value == fields->end()) return std::nullopt;
    return devices::raw_number_of(*value);
}

}  // namespace

FlowError in_block(std::string_view block, FlowError error) {
    // Only transfer and device errors gain the block prefix, and they keep their code; every other
    // error passes through unchanged.
    if (error.code() != core::ErrorCode::Transfer && error.code() != core::ErrorCode::Device) return error;
    std::string message = "block " + std::string(block) + ": " + error.message();
    return error.code() == core::ErrorCode::Transfer ? FlowError::transfer(std::move(message))
                                                     : FlowError::device(std::move(message));
}

Task<Result<json>> read_pr(Reader& reader, const devices::PrDevice& device, bool with_secrets, bool live) {
    json blocks = json::object();
    std::optional<std::string> variant;
    for (const devices::PrBlock& block : device.blocks) {
        // A live read skips blocks that are not live.
        if (live && !block.live) continue;
        auto bytes = co_await reader.pr_area(block.location, block.address, block.length, device.max_read_length);
        if (!bytes) co_return std::unexpected(in_block(block.id, std::move(bytes.error())));
        auto readout = block.decode(*bytes, with_secrets);
        if (!readout) co_return std::unexpected(FlowError::device(readout.error().text()));
        // The variant is set only while decoding the identification block, so it stays null if a
        // live read skipped that block.
        if (block.id == device.identification.block) variant = variant_of(device, *readout);

        json fields = json::object();
        for (const auto& decoded : readout->fields) fields[decoded.field->id] = devices::to_json(decoded.value);
        json object = {
            {"location", block.location},
            {"address", "0x" + core::hex_digits(block.address)},
            {"crcOk", crc_json(readout->crc)},
            {"fields", std::move(fields)},
        };
        // The raw hex appears only together with decoding that includes secrets.
        if (with_secrets) object["raw"] = core::hex_text(*bytes);
        blocks[block.id] = std::move(object);
    }
    json result = {
        {"device", device.id},
        {"deviceNo", device_no_text(device)},
        {"variant", variant ? json(*variant) : json(nullptr)},
        {"blocks", std::move(blocks)},
    };
    co_return result;
}

Task<Result<json>> read_modbus(Reader& reader, const devices::ModbusDevice& device, bool with_secrets, bool live,
                               const json& config) {
    // Every block is read before any is decoded, so that a scale may name a
    // field of any block of this read, wherever it stands in the file.
    struct Image {
        const devices::ModbusBlock* block;
        modbus::ReadFunction function;
        Registers values;
    };
    std::vector<Image> images;
    for (const devices::ModbusBlock& block : device.blocks) {
        if (live && !block.live) continue;
        auto request = block.read_request(device.slave);
        // A block that cannot build its request fails the whole read as a device error that names
        // the block.
        if (!request) co_return std::unexpected(in_block(block.id, FlowError::device(request.error().message())));
        auto values = co_await reader.mb(*request);
        if (!values) co_return std::unexpected(in_block(block.id, std::move(values.error())));
        images.push_back({&block, request->function(), std::move(*values)});
    }
    // A block read here always answers for its own fields, even when the field is missing (then
    // none). Only a block not read here, such as one that is not live in a live read, falls back
    // to the caller's document.
    const devices::OtherBlocks others = [&](std::string_view block_id, std::string_view field_id) {
        for (const auto& [block, function, values] : images) {
            if (block->id != block_id) continue;
            const devices::ModbusField* field = block->field(field_id);
            return field ? block->raw_number(*field, values) : std::nullopt;
        }
        return held_raw_number(config, block_id, field_id);
    };

    json blocks = json::object();
    for (const auto& [block, function, values] : images) {
        // Decoding runs in the block order of the description, but every image already exists, so
        // a scale may refer to a later block.
        auto readout = block->decode(values, with_secrets, others);
        if (!readout) co_return std::unexpected(FlowError::device(readout.error().text()));

        json fields = json::object();
        for (const auto& decoded : readout->fields) fields[decoded.field->id] = devices::to_json(decoded.value);
        json object = {
            {"table", std::string(modbus::name(function))},
            {"start", block->start},
            {"fields", std::move(fields)},
        };
        if (with_secrets) object["raw"] = register_text(values);
        blocks[block->id] = std::move(object);
    }
    json result = {
        {"device", device.id},
        {"name", device.name},
        {"blocks", std::move(blocks)},
    };
    co_return result;
}

}  // namespace qelva::flows
