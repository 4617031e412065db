#pragma once
// The folder `apply --backup-dir` keeps its backups in. Backups hold what a
// device keeps secret, so a folder made for them is its owner's alone (mode
// 0700), as each backup file in it is; a folder that exists already keeps the
// mode its owner gave it.
#include <expected>
#include <filesystem>
#include <string>

namespace qelva::cli {

// `path` as a folder: made when missing, with every missing folder above it,
// each 0700. Fails with "backup folder {path} is not a folder" when something
// else has the name, else "cannot create backup folder {path}: {system text}".
std::expected<void, std::string> ensure_backup_folder(const std::filesystem::path& path);

}  // namespace qelva::cli
