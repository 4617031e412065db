/*
 * Keeps a downloaded installer in a folder made by mkdtemp (mode 0700), which stays flock-locked
 * through a directory descriptor while the object lives. create makes the folder, locks it and
 * then makes the file; write appends pieces, contents maps what was written for verification, and
 * finish sets the owner-only executable mode and closes the descriptor. The destructor unmaps,
 * closes and removes the folder unless keep was called. remove_earlier_installer_folders tries the
 * same lock without blocking, to tell a folder still in use from one left behind.
 */
#include "host/update/installer_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace qelva::host {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view folder_prefix = "qelva-update-";

std::string system_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::unexpected<std::string> failure(std::string_view what, int error) {
    return std::unexpected("could not keep the installer: " + std::string(what) + ": " + system_error_text(error));
}

// The lock tells a starting copy that this folder is in use.
serial::UniqueFd lock_folder(const fs::path& folder, int how) {
    serial::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd && ::flock(fd.get(), how) != 0) fd.reset();
    return fd;
}

}  // namespace

std::expected<InstallerFile, std::string> InstallerFile::create(const fs::path& temp_root) {
    std::string folder = (temp_root / (std::string(folder_prefix) + "XXXXXX")).string();
    // mkdtemp replaces the six X with random characters and creates the folder with mode 0700;
    // errno is kept on failure.
    if (!::mkdtemp(folder.data())) return failure("cannot make a private folder", errno);
    serial::UniqueFd lock = lock_folder(folder, LOCK_EX);
    if (!lock) {
        // errno is saved before rmdir, which may overwrite it.
        const int error = errno;
        ::rmdir(folder.c_str());
        return failure("cannot lock the private folder", error);
    }
    std::string file = folder + "/qelva-installer-XXXXXX";
    serial::UniqueFd fd(::mkostemp(file.data(), O_CLOEXEC));
    if (!fd) {
        const int error = errno;
        ::rmdir(folder.c_str());
        return failure("cannot make the installer file", error);
    }
    return InstallerFile(folder, std::move(lock), file, std::move(fd));
}

// The source is left with an empty folder_ and a null map_, so its destructor removes nothing and
// unmaps nothing twice.
InstallerFile::InstallerFile(InstallerFile&& other) noexcept
    : folder_(std::exchange(other.folder_, {})),
      folder_lock_(std::move(other.folder_lock_)),
      file_(std::exchange(other.file_, {})),
      fd_(std::move(other.fd_)),
      map_(std::exchange(other.map_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      keep_(other.keep_) {}

// Unmaps and closes before removing the folder; removal errors are ignored.
InstallerFile::~InstallerFile() {
    unmap();
    fd_.reset();
    if (!keep_ && !folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

std::expected<void, std::string> InstallerFile::write(std::span<const std::uint8_t> piece) {
    // write may accept fewer bytes than asked: the loop continues with the remainder and retries
    // after EINTR.
    while (!piece.empty()) {
        const ssize_t n = ::write(fd_.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure("cannot write the installer file", errno);
        piece = piece.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Each call maps the file again at its current size, so bytes written since an earlier call are
// included, and a span from an earlier call becomes invalid. An empty file gives an empty span
// without mapping, since mmap rejects a length of 0.
std::expected<std::span<const std::uint8_t>, std::string> InstallerFile::contents() {
    unmap();
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return failure("cannot read the installer file", errno);
    if (info.st_size == 0) return std::span<const std::uint8_t>();
    void* map = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd_.get(), 0);
    if (map == MAP_FAILED) return failure("cannot read the installer file", errno);
    map_ = map;
    map_size_ = static_cast<std::size_t>(info.st_size);
    return std::span(static_cast<const std::uint8_t*>(map_), map_size_);
}

std::expected<void, std::string> InstallerFile::finish() {
    unmap();
    if (::fchmod(fd_.get(), S_IRWXU) != 0) return failure("cannot make the installer executable", errno);
    // Closed before it starts: an executable still open for writing cannot run.
    const int fd = fd_.release();
    if (::close(fd) != 0) return failure("cannot write the installer file", errno);
    return {};
}

void InstallerFile::unmap() {
    if (map_) ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
}

void remove_earlier_installer_folders(const fs::path& temp_root) {
    std::error_code error;
    for (fs::directory_iterator it(temp_root, error), end; !error && it != end; it.increment(error)) {
        const fs::path& folder = it->path();
        if (!folder.filename().string().starts_with(folder_prefix)) continue;
        struct stat info {};
        // lstat keeps symlinks out; only directories owned by this effective user with no group or
        // other permission bits are touched, matching what create makes.
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
            (info.st_mode & 077) != 0)
            continue;
        // Held by a copy that is downloading into it right now.
        serial::UniqueFd lock = lock_folder(folder, LOCK_EX | LOCK_NB);
        if (!lock) continue;
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
}

}  // namespace qelva::host
