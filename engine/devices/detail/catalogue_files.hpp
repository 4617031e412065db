#pragma once
// The built-in description files, and the loader the catalogue runs over
// them. Kept apart so that a test can load a broken file and see the message
// the engine would stop with.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices::detail {

struct EmbeddedFile {
    std::string_view name;  // file name, for messages
    std::string_view id;    // the device id the file declares, read when it was embedded
    std::string_view text;
    // The names of the variants the file lists, in file order, read when it
    // was embedded.
    std::span<const std::string_view> variants = {};
};

// Generated at build time from engine/devices/*.json.
std::span<const EmbeddedFile> pr_files();
std::span<const EmbeddedFile> modbus_files();

// One file; "devices/{file}: {error}" when it does not load, or when the
// model's id or variants are not the ones the file was embedded with.
std::expected<PrDevice, std::string> load_pr(const EmbeddedFile& file);
std::expected<ModbusDevice, std::string> load_modbus(const EmbeddedFile& file);

// Every file in order; the first that fails ends loading with its message.
std::expected<std::vector<PrDevice>, std::string> load_pr(std::span<const EmbeddedFile> files);
std::expected<std::vector<ModbusDevice>, std::string> load_modbus(std::span<const EmbeddedFile> files);

}  // namespace qelva::devices::detail
