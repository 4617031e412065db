// Private files on POSIX systems: mode 0600, O_NOFOLLOW, fsync of the file
// and of its folder.
#include "cli/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qelva::cli {
namespace fs = std::filesystem;

int FileCalls::open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
ssize_t FileCalls::write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::close(int fd) { return ::close(fd); }
int FileCalls::unlink(const char* path) { return ::unlink(path); }

FileCalls& system_file_calls() {
    static FileCalls calls;
    return calls;
}

namespace {

// The new name is part of the folder: synced too, or a crash can lose the
// file whose bytes were synced.
int sync_folder(FileCalls& calls, const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = calls.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return errno;
    const int synced = calls.fsync(fd) == 0 ? 0 : errno;
    const int closed = calls.close(fd) == 0 ? 0 : errno;
    return synced != 0 ? synced : closed;
}

}  // namespace

std::expected<void, std::string> create_private_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                     FileCalls& calls) {
    // O_EXCL fails for every existing name, a link to nowhere included;
    // O_NOFOLLOW says so for a link in words of its own.
    const int fd = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return std::unexpected(existing_file_text(path));
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    int error = write_every_byte(calls, fd, bytes);
    if (error == 0 && calls.fsync(fd) != 0) error = errno;
    if (calls.close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // Ours alone since it was made: a half-written backup must not pass for a whole one.
        calls.unlink(path.c_str());
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(error));
    }
    if (const int folder_error = sync_folder(calls, path); folder_error != 0) {
        calls.unlink(path.c_str());
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(folder_error));
    }
    return {};
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error_a, error_b;
    const fs::path resolved_a = fs::weakly_canonical(fs::absolute(a, error_a), error_a);
    const fs::path resolved_b = fs::weakly_canonical(fs::absolute(b, error_b), error_b);
    if (!error_a && !error_b && resolved_a == resolved_b) return true;
    struct stat info_a {}, info_b {};
    return ::stat(a.c_str(), &info_a) == 0 && ::stat(b.c_str(), &info_b) == 0 && info_a.st_dev == info_b.st_dev &&
           info_a.st_ino == info_b.st_ino;
}

std::expected<PrivateFile, std::string> PrivateFile::open(const fs::path& path) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected("cannot write " + path.string() + ": " + std::string(why));
    };
    // Not O_TRUNC here: a file that turns out not to be a regular one is
    // left as it was.
    serial::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fd) return fail(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return fail("it is not a regular file");
    if ((info.st_mode & 07777) != 0600 && ::fchmod(fd.get(), 0600) != 0) return fail(std::strerror(errno));
    if (::ftruncate(fd.get(), 0) != 0) return fail(std::strerror(errno));
    return PrivateFile(std::move(fd), path.string());
}

std::expected<void, std::string> PrivateFile::replace(std::string_view text) {
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
        return std::unexpected("cannot write " + path_ + ": " + std::strerror(errno));
    }
    return write_all(text);
}

std::expected<void, std::string> PrivateFile::append(std::string_view text) {
    if (::lseek(fd_.get(), 0, SEEK_END) < 0) return std::unexpected("cannot write " + path_ + ": " + std::strerror(errno));
    return write_all(text);
}

}  // namespace qelva::cli
