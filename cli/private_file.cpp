// The checks of a run's output names, the same on every system (the files
// themselves are made in private_file_posix.cpp or private_file_windows.cpp).
#include "cli/private_file.hpp"

#include <cerrno>
#include <cstring>

namespace qelva::cli {
namespace fs = std::filesystem;

// Shared with create_private_file, so the early check and the creation give the same message.
std::string existing_file_text(const fs::path& path) { return path.string() + " exists: not overwriting it"; }

std::expected<void, std::string> check_distinct_outputs(std::span<const OutputFile> outputs) {
    // Each pair is compared once, and outputs without a path are passed over. The first clash
    // found names the earlier option first.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const auto &a = outputs[i], &b = outputs[j];
            if (a.path && b.path && same_file(*a.path, *b.path)) {
                return std::unexpected(std::string(a.option) + " and " + std::string(b.option) +
                                       " name the same file: " + a.path->string());
            }
        }
    }
    return {};
}

std::expected<void, std::string> check_new_backup_name(const fs::path& backup,
                                                       std::span<const OutputFile> other_outputs) {
    for (const OutputFile& other : other_outputs) {
        // A clash with another option is reported before the name's existence is checked.
        if (other.path && same_file(backup, *other.path)) {
            return std::unexpected("--backup and " + std::string(other.option) +
                                   " name the same file: " + backup.string());
        }
    }
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing. A status that
    // cannot be read is also refused, since its type is not not_found.
    if (fs::symlink_status(backup, error).type() != fs::file_type::not_found) {
        return std::unexpected(existing_file_text(backup));
    }
    return {};
}

int write_every_byte(FileCalls& calls, int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = calls.write(fd, bytes.data(), bytes.size());
        // An interrupted call is simply repeated. errno is read right after the failing write.
        if (n < 0 && errno == EINTR) continue;
        // A write that moves no bytes would loop forever, so it is reported as EIO.
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return 0;
}

std::expected<void, std::string> PrivateFile::write_all(std::string_view text) {
    // The characters' bytes are viewed in place, without a copy.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (const int error = write_every_byte(system_file_calls(), fd_.get(), bytes); error != 0) {
        return std::unexpected("cannot write " + path_ + ": " + std::strerror(error));
    }
    return {};
}

}  // namespace qelva::cli
