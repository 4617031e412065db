#pragma once
// Files that must never replace another: backups of a device's previous
// configuration. Created exclusively (an existing file or a symbolic link at
// the path, even a dangling one, is an error), readable by the owner only
// (they hold the devices' own passwords), and on disk, with their folder
// entry, before the call returns.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace qelva::cli {

std::expected<void, std::string> create_private_file(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace qelva::cli
