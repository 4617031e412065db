/*
 * Runs the three reading flows over an Io line. identify_flow and read_flow first identify the
 * device among the candidates, which leaves the line open for it. read_live_flow instead reads a
 * device that is already known. read_device sends a Dev to the PR or the Modbus reader. Both read
 * flows build a Reader over the line, collect the JSON document, and then add the reader's retry
 * count as "retries".
 */
#include "engine/flows/flows.hpp"

#include "engine/flows/identify.hpp"
#include "engine/flows/read.hpp"

namespace qelva::flows {

namespace {

using nlohmann::json;

// When pr() is null, the Modbus branch dereferences modbus() without a check. `config` is passed
// only to the Modbus reader, where a scale may name a field held in the caller's document.
Task<Result<json>> read_device(Reader& reader, Dev dev, bool with_secrets, bool live, const json& config = nullptr) {
    if (const auto* device = dev.pr()) co_return co_await read_pr(reader, *device, with_secrets, live);
    co_return co_await read_modbus(reader, *dev.modbus(), with_secrets, live, config);
}

}  // namespace

core::FlowTask identify_flow(core::Io io, Candidates candidates) {
    QELVA_AWAIT(found, identify(io, std::move(candidates)));
    if (const auto* modbus = found->modbus()) {
        json result = {{"device", modbus->id}, {"name", modbus->name}};
        co_return result;
    }
    const devices::PrDevice& device = *found->pr();
    const devices::PrBlock* block = device.block(device.identification.block);
    if (!block) co_return std::unexpected(FlowError::device("identification block '" + device.identification.block + "' missing"));
    Reader reader(io, device);
    // Only the identification block is read here, and it is decoded without secrets. The device
    // number comes from the device description rather than from these bytes.
    QELVA_AWAIT(bytes, reader.pr_area(block->location, block->address, block->length, device.max_read_length));
    auto readout = block->decode(*bytes, false);
    if (!readout) co_return std::unexpected(FlowError::device(readout.error().text()));
    const auto variant = variant_of(device, *readout);
    json result = {
        {"device", device.id},
        {"deviceNo", device_no_text(device)},
        {"variant", variant ? json(*variant) : json(nullptr)},
    };
    co_return result;
}

core::FlowTask read_flow(core::Io io, Candidates candidates, bool with_secrets) {
    QELVA_AWAIT(found, identify(io, std::move(candidates)));
    Reader reader(io, *found);
    QELVA_AWAIT(document, read_device(reader, *found, with_secrets, false));
    (*document)["retries"] = reader.retries();
    co_return std::move(*document);
}

core::FlowTask read_live_flow(core::Io io, Dev dev, json config) {
    Reader reader(io, dev);
    QELVA_AWAIT(document, read_device(reader, dev, false, true, config));
    (*document)["retries"] = reader.retries();
    co_return std::move(*document);
}

}  // namespace qelva::flows
