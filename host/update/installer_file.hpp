#pragma once
// One downloaded installer, from its first byte until it runs, in a folder
// of its own that only this user can enter, so nobody can swap the file
// after its signature verified. The folder is locked while the object lives
// and removed with it, unless the installer was started from it: then the
// next start of the program removes it (remove_earlier_installer_folders),
// skipping a folder another running copy still downloads into.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "host/serial/unique_fd.hpp"

namespace qelva::host {

class InstallerFile {
public:
    // A new folder "qelva-update-XXXXXX" under `temp_root` with the empty
    // file in it.
    static std::expected<InstallerFile, std::string> create(const std::filesystem::path& temp_root);

    InstallerFile(InstallerFile&& other) noexcept;
    InstallerFile& operator=(InstallerFile&&) = delete;
    InstallerFile(const InstallerFile&) = delete;
    InstallerFile& operator=(const InstallerFile&) = delete;
    ~InstallerFile();

    // Appends the next piece of the download.
    std::expected<void, std::string> write(std::span<const std::uint8_t> piece);

    // The whole file as written, mapped read-only; valid while the object
    // lives. For a signature over the file itself rather than its hash.
    std::expected<std::span<const std::uint8_t>, std::string> contents();

    // Makes the file executable by its owner and closes it: ready to start.
    std::expected<void, std::string> finish();

    const std::filesystem::path& path() const { return file_; }

    // The installer was started from the folder: it stays until the next start.
    void keep() { keep_ = true; }

private:
    InstallerFile(std::filesystem::path folder, serial::UniqueFd folder_lock, std::filesystem::path file,
                  serial::UniqueFd fd)
        : folder_(std::move(folder)), folder_lock_(std::move(folder_lock)), file_(std::move(file)), fd_(std::move(fd)) {}
    void unmap();

    std::filesystem::path folder_;
    serial::UniqueFd folder_lock_;
    std::filesystem::path file_;
    serial::UniqueFd fd_;
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    bool keep_ = false;
};

// Removes the installer folders this user left under `temp_root` (private
// folders named "qelva-update-…" that no running copy holds locked). What
// cannot be removed stays; nothing fails.
void remove_earlier_installer_folders(const std::filesystem::path& temp_root);

}  // namespace qelva::host
