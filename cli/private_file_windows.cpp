// Private files on Windows, through the C runtime's descriptors: exclusive
// creation (_O_EXCL), _commit for the bytes, no symbolic link followed. A
// folder cannot be opened to sync it; NTFS journals the new name itself.
#include "cli/private_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/serial/detail/wide_text_windows.hpp"

namespace qelva::cli {
namespace fs = std::filesystem;

namespace {

std::wstring wide(const char* path) { return serial::detail::wide_from_utf8(path); }

std::string utf8(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool is_link(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

}  // namespace

int FileCalls::open(const char* path, int flags, mode_t mode) {
    return ::_wopen(wide(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
ssize_t FileCalls::write(int fd, const void* data, std::size_t size) {
    // One call writes at most what an unsigned int counts.
    const unsigned chunk = size > 0x40000000u ? 0x40000000u : static_cast<unsigned>(size);
    return ::_write(fd, data, chunk);
}
int FileCalls::fsync(int fd) { return ::_commit(fd); }
int FileCalls::close(int fd) { return ::_close(fd); }
int FileCalls::unlink(const char* path) { return ::_wunlink(wide(path).c_str()); }

FileCalls& system_file_calls() {
    static FileCalls calls;
    return calls;
}

std::expected<void, std::string> create_private_file(const fs::path& path, std::span<const std::uint8_t> bytes,
                                                     FileCalls& calls) {
    // _O_EXCL fails for every existing name, a link to nowhere included.
    const std::string name = utf8(path);
    const int fd = calls.open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        if (errno == EEXIST) return std::unexpected(existing_file_text(path));
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(errno));
    }
    int error = write_every_byte(calls, fd, bytes);
    if (error == 0 && calls.fsync(fd) != 0) error = errno;
    if (calls.close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // Ours alone since it was made: a half-written backup must not pass for a whole one.
        calls.unlink(name.c_str());
        return std::unexpected("cannot create " + path.string() + ": " + std::strerror(error));
    }
    return {};
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code error_a, error_b;
    const fs::path resolved_a = fs::weakly_canonical(fs::absolute(a, error_a), error_a);
    const fs::path resolved_b = fs::weakly_canonical(fs::absolute(b, error_b), error_b);
    if (!error_a && !error_b && resolved_a == resolved_b) return true;
    // Compares volume and file index: one file under two names.
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

std::expected<PrivateFile, std::string> PrivateFile::open(const fs::path& path) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected("cannot write " + path.string() + ": " + std::string(why));
    };
    if (is_link(path)) return fail("it is a symbolic link");
    std::error_code error;
    const auto status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) return fail("it is not a regular file");
    // Not _O_TRUNC here: a file that turns out not to be a regular one is
    // left as it was.
    serial::UniqueFd fd(system_file_calls().open(utf8(path).c_str(), _O_WRONLY | _O_CREAT, _S_IREAD | _S_IWRITE));
    if (!fd) return fail(std::strerror(errno));
    if (::_chsize_s(fd.get(), 0) != 0) return fail(std::strerror(errno));
    return PrivateFile(std::move(fd), path.string());
}

std::expected<void, std::string> PrivateFile::replace(std::string_view text) {
    if (::_chsize_s(fd_.get(), 0) != 0 || ::_lseeki64(fd_.get(), 0, SEEK_SET) != 0) {
        return std::unexpected("cannot write " + path_ + ": " + std::strerror(errno));
    }
    return write_all(text);
}

std::expected<void, std::string> PrivateFile::append(std::string_view text) {
    if (::_lseeki64(fd_.get(), 0, SEEK_END) < 0) return std::unexpected("cannot write " + path_ + ": " + std::strerror(errno));
    return write_all(text);
}

}  // namespace qelva::cli
