#include "cli/private_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qelva::cli {

namespace {

std::unexpected<std::string> failure(const std::string& path, int code) {
    return std::unexpected("cannot create " + path + ": " + std::strerror(code));
}

}  // namespace

std::expected<void, std::string> create_private_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failure(path, errno);
    std::span<const std::uint8_t> rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return failure(path, code);
        }
        rest = rest.subspan(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return failure(path, code);
    }
    if (::close(fd) != 0) return failure(path, errno);
    // The file counts as stored only once its name is on disk too.
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return failure(path, errno);
    const int synced = ::fsync(dir);
    const int code = errno;
    ::close(dir);
    if (synced != 0) return failure(path, code);
    return {};
}

}  // namespace qelva::cli
