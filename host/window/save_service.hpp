#pragma once
// The window's save service: the page cannot pick a file on its own, so it
// asks the host's native save dialog for one and then hands over the bytes.
// The page never names a path: it gets an opaque handle for the file the user
// chose, and only such files can be written. Handles die with the page (a new
// page load forgets them).
//
//   save_dialog {suggestedName, types: [{description, accept: {mime: [".ext"]}}]}
//     -> {handle, name} or null when the user cancelled
//   save_write {handle, base64} or {handle, bytes: [0..255, ...]} -> null
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::host {

struct FileFilter {
    std::string description;
    std::vector<std::string> mime_types;
    std::vector<std::string> patterns;  // "*.json"
};

struct SaveRequest {
    std::string suggested_name;  // a bare file name, never a path
    std::vector<FileFilter> filters;
};

// The chosen file, nothing when the user cancelled, or the dialog's error.
using SaveChoice = std::expected<std::optional<std::filesystem::path>, std::string>;
// Shows a save dialog and calls `done` exactly once, on the main thread.
using SavePicker = std::function<void(const SaveRequest&, std::function<void(SaveChoice)> done)>;

// Fails with "{key}: {why}" for arguments of the wrong shape.
std::expected<SaveRequest, std::string> parse_save_request(const nlohmann::json& args);

// A suggested name reduced to a plain file name: no folders, no control
// characters; empty becomes "download".
std::string safe_file_name(std::string_view suggested);

// The bytes of a save_write call, from "base64" (strict) or "bytes".
std::expected<std::vector<std::uint8_t>, std::string> decode_save_data(const nlohmann::json& args);

// Writes through a temporary file beside the target and renames it into
// place, so a failed write never leaves a half-written file under the chosen
// name (a backup the user relies on, or an older file being replaced). A new
// file is readable by its owner only (backups and configurations hold the
// devices' passwords); a replaced file keeps its permissions; a symbolic
// link is written through to the regular file it leads to and stays a link;
// a link to nothing, a folder or a device is refused.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes);

class SaveHandles {
public:
    std::uint64_t add(std::filesystem::path path);
    std::optional<std::filesystem::path> find(std::uint64_t handle) const;
    void clear() { paths_.clear(); }

private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::filesystem::path> paths_;
};

}  // namespace qelva::host
