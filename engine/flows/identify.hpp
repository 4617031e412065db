#pragma once
// Which built-in device is on the line. With one device named, the line is
// opened for it and the device confirmed; with none, every built-in device
// is tried in scan order. A scan first probes each candidate with a single
// short exchange, so a device that answers is checked (four tries) before
// any time is spent on the silent ones, which are checked only afterwards.
// Whatever is found, the line stays open with its serial settings: later
// flows on the connection rely on that.
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/flows/dev.hpp"
#include "engine/flows/exchange.hpp"

namespace qelva::flows {

// PR devices whose adapter setting has DTR on, then all Modbus devices, then
// the remaining PR devices; the given order within each group.
Candidates scan_order(std::span<const devices::PrDevice> pr, std::span<const devices::ModbusDevice> modbus);

// No id: the scan order. An id: the PR device with that id, else the Modbus
// device with it, alone. An unknown id is refused with "unknown device '{id}'".
std::expected<Candidates, std::string> candidates(std::optional<std::string_view> id,
                                                  std::span<const devices::PrDevice> pr,
                                                  std::span<const devices::ModbusDevice> modbus);

// The same over the built-in catalogue (ve3114, rozOviz, ra9202 in scan order).
Candidates scan_order();
std::expected<Candidates, std::string> candidates(std::optional<std::string_view> id);

// The request a device is probed and checked with: PR, the 2 bytes of the
// device number field; Modbus, the whole identification register block.
std::expected<pr::ReadRequest, pr::RequestError> pr_ident_request(const devices::PrDevice& device);
std::expected<modbus::ReadRequest, modbus::RequestError> mb_ident_request(const devices::ModbusDevice& device);

// Confirms that the device on the line (already opened for it) is `dev`.
// Fails with "io" unchanged, otherwise with "device".
Task<Result<void>> check(core::Io io, Dev dev);

// The identified device, or the error: with one candidate its own error,
// with several "noDevice" listing every candidate's error ("io" ends at once).
Task<Result<Dev>> identify(core::Io io, Candidates candidates);

// The name of the variant the readout of the identification block names, if
// the device has variants and the field decodes to one of them.
std::optional<std::string> variant_of(const devices::PrDevice& device, const devices::PrReadout& readout);

// "0x" and the device number in four upper-case hex digits.
std::string device_no_text(const devices::PrDevice& device);

}  // namespace qelva::flows
