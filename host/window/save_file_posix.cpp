// Writing a chosen file on POSIX systems: a private temporary file beside
// the target, its permissions, fsync, rename, and the folder synced.
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/window/save_service.hpp"

namespace qelva::host {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

}  // namespace

namespace {

// Where the bytes of a save go, and with which permissions.
struct SaveTarget {
    std::filesystem::path file;
    mode_t mode = 0600;
};

// The chosen name itself when it is new (owner only: backups and
// configurations hold the devices' passwords) or a regular file (its own
// permissions stay); the file a symbolic link leads to, written through,
// never the link replaced by a plain file. Anything else is refused.
std::expected<SaveTarget, std::string> save_target(const std::filesystem::path& chosen) {
    struct stat link {};
    if (::lstat(chosen.c_str(), &link) != 0) {
        if (errno == ENOENT) return SaveTarget{chosen, 0600};
        return std::unexpected(system_error_text(errno));
    }
    std::filesystem::path file = chosen;
    struct stat info = link;
    if (S_ISLNK(link.st_mode)) {
        std::error_code error;
        file = std::filesystem::canonical(chosen, error);
        if (error || ::stat(file.c_str(), &info) != 0)
            return std::unexpected(std::string("it is a link to a file that does not exist"));
    }
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("it is not a regular file"));
    return SaveTarget{file, static_cast<mode_t>(info.st_mode & 0777)};
}

// Makes the rename itself last: without it a crash can leave the folder
// naming the old file, or none.
int sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes) {
    const auto refuse = [&](const std::string& why) -> std::expected<void, std::string> {
        return std::unexpected("cannot write '" + path.string() + "': " + why);
    };
    auto target = save_target(path);
    if (!target) return refuse(target.error());

    // Created private and only then given the target's permissions, so the
    // bytes are never readable by others on the way.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target->file.string() + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return refuse(system_error_text(errno));
    auto fail = [&](int error) -> std::expected<void, std::string> {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return refuse(system_error_text(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (target->mode != 0600 && ::fchmod(fd, target->mode) != 0) return fail(errno);
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(temp.c_str(), target->file.c_str()) != 0) return fail(errno);
    if (const int error = sync_folder(target->file.parent_path()); error != 0) return refuse(system_error_text(error));
    return {};
}

}  // namespace qelva::host
