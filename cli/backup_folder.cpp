#include "cli/backup_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qelva::cli {

std::expected<void, std::string> ensure_backup_folder(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    const auto not_a_folder = [&] { return std::unexpected("backup folder " + path.string() + " is not a folder"); };
    std::error_code error;
    if (fs::is_directory(path, error)) return {};
    if (fs::exists(fs::symlink_status(path, error))) return not_a_folder();

    // The missing folders, outermost first: each is made with mkdir's own
    // mode, so none is ever open to others, not even for a moment.
    std::vector<fs::path> missing;
    for (fs::path at = path; !at.empty() && !fs::exists(fs::symlink_status(at, error)); at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
#ifdef _WIN32
        // Windows has no mode: a new folder takes its parent's access rules.
        fs::create_directory(*it, error);
        if (error && error != std::errc::file_exists) {
            return std::unexpected("cannot create backup folder " + path.string() + ": " + error.message());
        }
#else
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            return std::unexpected("cannot create backup folder " + path.string() + ": " + std::strerror(errno));
        }
#endif
    }
    if (!fs::is_directory(path, error)) return not_a_folder();
    return {};
}

}  // namespace qelva::cli
