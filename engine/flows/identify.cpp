/*
 * Works out which built-in device sits on the serial line. candidates and scan_order build the
 * list to try, and the two ident_request functions build the read that both the probe and the
 * check send. identify drives the search. A lone candidate is opened and checked directly. In a
 * scan, each candidate is opened with its own serial settings and sent one short probe; those that
 * answer are checked at once, and the silent ones are checked in a second pass. check_pr compares
 * the device number, check_modbus compares a decoded text field, and Io errors end the search
 * immediately.
 */
#include "engine/flows/identify.hpp"

#include "engine/core/hex.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/flows/detail/value_notation.hpp"
#include "engine/flows/secrets.hpp"

namespace qelva::flows {

namespace {

// The number of attempts tries() may make at the identification exchange in a check; the single
// first-pass probe is never repeated.
inline constexpr unsigned check_tries = 4;
// Waited before opening each candidate after the first, and before each silent candidate in the
// second pass.
inline constexpr std::uint32_t pause_between_devices_ms = 100;
// How long the Modbus probe waits for an answer; a PR probe uses pr_timeout_ms instead.
inline constexpr std::uint32_t modbus_probe_timeout_ms = 400;

std::string hex4(std::uint16_t value) { return core::hex_digits(value, 4); }

// A failed identification request: an `Io` failure stays what it is (the
// host's fault); anything else means this device is not the one tried.
FlowError probe_failure(FlowError error, std::string_view what) {
    // An Io failure passes through unchanged so that identify can stop the whole scan on it. Any
    // other failure becomes a device error whose text starts with `what`, for example "no answer
    // to the identification request: ...".
    if (error.code() == core::ErrorCode::Io) return error;
    return FlowError::device(std::string(what) + " to the identification request: " + error.message());
}

Task<Result<void>> check_pr(core::Io io, const devices::PrDevice& device) {
    auto request = pr_ident_request(device);
    if (!request) co_return std::unexpected(FlowError::device(request.error().message()));
    const pr::ReadRequest probe = *request;
    const core::Secrets secrets = secrets_of(device, probe);
    const auto exchange = [io, probe, secrets] { return pr_read(io, probe, secrets); };
    auto data = co_await tries(check_tries, exchange);
    if (!data) co_return std::unexpected(probe_failure(std::move(data.error()), "no answer"));
    // The first two answer bytes form the device number low byte first: 0x34 then 0x12 gives
    // 0x1234.
    const auto number = static_cast<std::uint16_t>((*data)[0] | (*data)[1] << 8);
    if (number != device.device_no) {
        co_return std::unexpected(FlowError::device("wrong device: device number 0x" + hex4(number) +
                                                    ", expected 0x" + hex4(device.device_no) + " (" + device.id +
                                                    ")"));
    }
    co_return Result<void>();
}

Task<Result<void>> check_modbus(core::Io io, const devices::ModbusDevice& device) {
    const auto& ident = device.identification;
    const devices::ModbusBlock* block = device.block(ident.block);
    if (!block) co_return std::unexpected(FlowError::device("identification block '" + ident.block + "' missing"));
    auto request = mb_ident_request(device);
    if (!request) co_return std::unexpected(FlowError::device(request.error().message()));
    const modbus::ReadRequest probe = *request;
    const core::Secrets secrets = secrets_of(device, probe);
    const auto exchange = [io, probe, secrets] { return mb_read(io, probe, secrets); };
    auto values = co_await tries(check_tries, exchange);
    if (!values) co_return std::unexpected(probe_failure(std::move(values.error()), "no valid answer"));
    // The whole identification block is decoded without secrets, but only ident.field is compared.
    // It must be a Text equal to ident.equals; a missing field, another value type or another text
    // all count as a wrong device.
    auto readout = block->decode(*values, false);
    if (!readout) co_return std::unexpected(FlowError::device(readout.error().text()));
    const devices::ModbusDecodedField* field = readout->get(ident.field);
    if (field) {
        const auto* text = std::get_if<devices::Text>(&field->value);
        if (text && text->value == ident.equals) co_return Result<void>();
    }
    // The message shows the value that was found as Some(...), or None when the field is absent
    // from the readout.
    const std::string shown = field ? "Some(" + detail::value_notation(field->value) + ")" : "None";
    co_return std::unexpected(
        FlowError::device("wrong device: " + ident.field + " = " + shown + ", expected '" + ident.equals + "'"));
}

// Stands for an answer, so that the check runs and reports the problem.
Bytes not_probed() { return Bytes(1, 0); }

// The single probe exchange of a scan's first pass: is anybody there?
Task<Result<Bytes>> probe(core::Io io, Dev dev) {
    // Unlike check, the probe sends once with no retries. identify treats an empty answer as
    // silence and any other answer as a reason to check the device now.
    if (const auto* device = dev.pr()) {
        auto request = pr_ident_request(*device);
        // A request that cannot be built is not sent; the check reports it.
        if (!request) co_return not_probed();
        const pr::ReadRequest r = *request;
        core::Expectation expectation = [r](std::span<const std::uint8_t> got) { return r.answer_len(got); };
        core::Secrets secrets = secrets_of(*device, r);
        QELVA_AWAIT(answer, io.transact(r.encode(), pr_timeout_ms, std::move(expectation), std::move(secrets)));
        co_return std::move(*answer);
    }
    auto request = mb_ident_request(*dev.modbus());
    if (!request) co_return not_probed();
    const modbus::ReadRequest r = *request;
    core::Expectation expectation = [r](std::span<const std::uint8_t> got) { return r.answer_len(got); };
    core::Secrets secrets = secrets_of(*dev.modbus(), r);
    QELVA_AWAIT(answer, io.transact(r.encode(), modbus_probe_timeout_ms, std::move(expectation), std::move(secrets)));
    co_return std::move(*answer);
}

}  // namespace

// The two PR loops split on the same dtr flag, so each given device appears exactly once in the
// order.
Candidates scan_order(std::span<const devices::PrDevice> pr, std::span<const devices::ModbusDevice> modbus) {
    Candidates order;
    for (const auto& device : pr) {
        if (device.serial.dtr) order.emplace_back(device);
    }
    for (const auto& device : modbus) order.emplace_back(device);
    for (const auto& device : pr) {
        if (!device.serial.dtr) order.emplace_back(device);
    }
    return order;
}

namespace {

std::string unknown_device(std::string_view id) { return "unknown device '" + std::string(id) + "'"; }

}  // namespace

std::expected<Candidates, std::string> candidates(std::optional<std::string_view> id,
                                                  std::span<const devices::PrDevice> pr,
                                                  std::span<const devices::ModbusDevice> modbus) {
    // With an id, the PR devices are searched first, so a PR device wins if a Modbus device shares
    // its id.
    if (!id) return scan_order(pr, modbus);
    for (const auto& device : pr) {
        if (device.id == *id) return Candidates{Dev(device)};
    }
    for (const auto& device : modbus) {
        if (device.id == *id) return Candidates{Dev(device)};
    }
    return std::unexpected(unknown_device(*id));
}

Candidates scan_order() { return scan_order(devices::builtin(), devices::builtin_modbus()); }

// A named device is looked up alone, so that only its description is loaded.
std::expected<Candidates, std::string> candidates(std::optional<std::string_view> id) {
    if (!id) return scan_order();
    if (const auto* device = devices::by_id(*id)) return Candidates{Dev(*device)};
    if (const auto* device = devices::modbus_by_id(*id)) return Candidates{Dev(*device)};
    return std::unexpected(unknown_device(*id));
}

std::expected<pr::ReadRequest, pr::RequestError> pr_ident_request(const devices::PrDevice& device) {
    const devices::PrBlock* block = device.block(device.identification.block);
    // The block is tested first, so a missing block never reaches field().
    const devices::PrField* field = block ? block->field(device.identification.device_no_field) : nullptr;
    // A loaded description always has both; a broken one reads a refused request.
    if (!field) return pr::ReadRequest::make(0, 0, 0);
    // The device number is 2 bytes at the field's offset inside the block: block address 0x80 with
    // offset 4 reads from 0x84.
    return pr::ReadRequest::make(block->location, block->address + field->offset, 2);
}

std::expected<modbus::ReadRequest, modbus::RequestError> mb_ident_request(const devices::ModbusDevice& device) {
    const devices::ModbusBlock* block = device.block(device.identification.block);
    // A missing block falls back to a zero-count holding-register request rather than an error.
    // check_modbus reports the missing block itself before it sends anything.
    if (!block) return modbus::ReadRequest::make(device.slave, modbus::ReadFunction::HoldingRegisters, 0, 0);
    return block->read_request(device.slave);
}

Task<Result<void>> check(core::Io io, Dev dev) {
    if (const auto* device = dev.pr()) co_return co_await check_pr(io, *device);
    co_return co_await check_modbus(io, *dev.modbus());
}

Task<Result<Dev>> identify(core::Io io, Candidates candidates) {
    // A single candidate skips the probe: it is opened and checked with full retries, and its own
    // error is returned rather than noDevice.
    if (candidates.size() == 1) {
        const Dev only = candidates.front();
        QELVA_AWAIT(opened, open(io, only.serial()));
        QELVA_AWAIT(checked, check(io, only));
        co_return only;
    }

    std::vector<core::NoDeviceEntry> errors;
    Candidates silent;
    // Makes the pause fall only between candidates, never before the first one.
    bool opened_before = false;
    for (const Dev& dev : candidates) {
        if (opened_before) {
            QELVA_AWAIT(slept, io.sleep(pause_between_devices_ms));
        }
        opened_before = true;
        QELVA_AWAIT(opened, open(io, dev.serial()));
        // A failure to open or to probe ends identify at once; only check failures are collected.
        QELVA_AWAIT(answer, probe(io, dev));
        if (answer->empty()) {
            silent.push_back(dev);
            continue;
        }
        // A failed check is recorded and the scan moves on, unless the failure is Io, which ends
        // identify with that error.
        auto checked = co_await check(io, dev);
        if (checked) co_return dev;
        if (checked.error().code() == core::ErrorCode::Io) co_return std::unexpected(std::move(checked.error()));
        errors.push_back(core::NoDeviceEntry{dev.id(), std::move(checked.error())});
    }

    // Each silent candidate gets the full check with retries. Its line is reopened because the
    // last open used another candidate's serial settings.
    for (const Dev& dev : silent) {
        QELVA_AWAIT(slept, io.sleep(pause_between_devices_ms));
        QELVA_AWAIT(opened, open(io, dev.serial()));
        auto checked = co_await check(io, dev);
        if (checked) co_return dev;
        if (checked.error().code() == core::ErrorCode::Io) co_return std::unexpected(std::move(checked.error()));
        errors.push_back(core::NoDeviceEntry{dev.id(), std::move(checked.error())});
    }
    // Reached only when no candidate was confirmed. The list holds one entry per candidate,
    // answering ones first and then silent ones, each group in scan order.
    co_return std::unexpected(FlowError::no_device(std::move(errors)));
}

std::optional<std::string> variant_of(const devices::PrDevice& device, const devices::PrReadout& readout) {
    // Each missing piece yields no variant rather than an error: no variant field configured, the
    // field absent from the readout, a value that is not an Enum, or a raw value that names no
    // variant.
    if (!device.identification.variant_field) return std::nullopt;
    const devices::PrDecodedField* field = readout.get(*device.identification.variant_field);
    if (!field) return std::nullopt;
    const auto* value = std::get_if<devices::Enum>(&field->value);
    if (!value) return std::nullopt;
    const devices::Variant* variant = device.variant(value->raw);
    if (!variant) return std::nullopt;
    return variant->name;
}

std::string device_no_text(const devices::PrDevice& device) { return "0x" + core::hex_digits(device.device_no, 4); }

}  // namespace qelva::flows
