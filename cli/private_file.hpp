#pragma once
// The files of the command-line program that hold what a device keeps
// secret: a backup (the previous configuration, the device's passwords among
// it), the trace (every telegram) and the step records beside it. They are
// their owner's alone (mode 0600), and none is ever reached through a
// symbolic link, which could lead the bytes into a file of another's choice.
//
// A backup is created, never replaced: create_private_file makes the file
// exclusively at the moment it writes it, so an earlier backup under the
// same name, a link (a dangling one too) or a file that appeared meanwhile
// fails the backup, and nothing is overwritten. When it returns, the bytes
// and the folder's entry are on the disk.
//
// On Windows (private_file_windows.cpp) a file takes its folder's access
// rules, which for the user's own folders are the user's alone; there is no
// mode to set, and the folder's entry is written with the file.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/serial/unique_fd.hpp"

namespace qelva::cli {

// The system calls these files are made with. Tests put their own here to
// see the calls' order or to make one fail.
class FileCalls {
public:
    virtual ~FileCalls() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t write(int fd, const void* data, std::size_t size);
    virtual int fsync(int fd);
    virtual int close(int fd);
    virtual int unlink(const char* path);
};

FileCalls& system_file_calls();

// Every byte, through short writes and interruptions; errno on failure.
int write_every_byte(FileCalls& calls, int fd, std::span<const std::uint8_t> bytes);

// "{path} exists: not overwriting it"
std::string existing_file_text(const std::filesystem::path& path);

// Creates `path` with `bytes`, readable and writable by its owner only, and
// syncs the file and its folder before returning. Fails with
// "{path} exists: not overwriting it" when anything has that name already,
// else with "cannot create {path}: {system text}"; a file it created but
// could not complete is removed again.
std::expected<void, std::string> create_private_file(const std::filesystem::path& path,
                                                     std::span<const std::uint8_t> bytes,
                                                     FileCalls& calls = system_file_calls());

// True when both names lead to one file: the same path once resolved, or,
// when it exists, the same file on disk under another name.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// One more file the same run writes, named by its option ("--trace").
struct OutputFile {
    std::string_view option;
    std::optional<std::filesystem::path> path;
};

// Refuses two options of one run that name the same file ("--trace and
// --steps name the same file: {path}"): each would write over the other.
std::expected<void, std::string> check_distinct_outputs(std::span<const OutputFile> outputs);

// Refuses, before anything touches a device, a backup name that cannot be
// created: one the run also writes to under another option ("--backup and
// --trace name the same file: {path}") or one that names something already
// ("{path} exists: not overwriting it").
std::expected<void, std::string> check_new_backup_name(const std::filesystem::path& backup,
                                                       std::span<const OutputFile> other_outputs);

// A trace or step file kept open for a whole run. Opening never follows a
// symbolic link, refuses what is not a regular file (a device under /dev
// keeps its mode), empties the file and makes it private even when it
// existed with other permissions.
class PrivateFile {
public:
    static std::expected<PrivateFile, std::string> open(const std::filesystem::path& path);

    // The file's whole content becomes `text`.
    std::expected<void, std::string> replace(std::string_view text);
    std::expected<void, std::string> append(std::string_view text);

private:
    PrivateFile(serial::UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    std::expected<void, std::string> write_all(std::string_view text);

    serial::UniqueFd fd_;
    std::string path_;
};

}  // namespace qelva::cli
