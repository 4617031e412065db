/*
 * Keeps a per-user registry of virtual adapters as one small JSON file per adapter in a directory
 * that must be private. `register_adapter` validates its input and creates the parent and the
 * directory with mode 0700. It deletes entries whose process has died or whose path is gone, then
 * writes the new entry through a temporary file and a rename. It returns an `AdapterRegistration`
 * owning that file. `list_virtual_adapters` reads the same files in name order and skips
 * unreadable, malformed or stale ones. It returns nothing if the directory or its parent is not
 * private.
 */
#include "host/serial/virtual_adapters.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "host/serial/detail/utf8.hpp"

namespace qelva::serial {
namespace fs = std::filesystem;
namespace {

// Entry files larger than this are skipped without being read.
constexpr std::uintmax_t max_entry_size = 64 * 1024;

// The user's own directory that nobody else can write to or read.
bool private_directory(const fs::path& path) {
    // `lstat` does not follow a final symlink, so a symlink to a directory fails `S_ISDIR`. `&
    // 077` must be 0: no group or other permission bits at all.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

std::expected<void, Error> ensure_private_directory(const fs::path& path) {
    // EEXIST is accepted; the following check then decides whether the existing path is usable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(system_error(errno));
    }
    if (!private_directory(path)) {
        return std::unexpected(system_error(EACCES, "adapter directory " + path.string() +
                                                        " is not a private directory of this user"));
    }
    return {};
}

// Both the directory and its parent must pass, the same two levels `register_adapter` creates.
bool trusted(const fs::path& directory) {
    return private_directory(directory) && private_directory(directory.parent_path());
}

bool process_alive(long pid) {
    if (pid <= 0) return false;
    // Signal 0 sends nothing and only checks the pid. EPERM means the process exists under another
    // user, so it counts as alive. Pids of 0 or below are excluded because `kill` would address
    // process groups.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool path_exists(const std::string& path) {
    struct stat info {};
    // `stat` follows symlinks, so a link to a missing target counts as gone.
    return ::stat(path.c_str(), &info) == 0;
}

std::optional<VirtualAdapter> read_entry(const fs::path& file) {
    std::error_code error;
    // `symlink_status` keeps a symlinked entry from counting as a regular file; on error the
    // status is not regular either.
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return std::nullopt;
    // On error the size overload returns the largest `uintmax_t`, so the size test alone already
    // rejects it.
    if (fs::file_size(file, error) > max_entry_size || error) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // Without exceptions, bad input yields a discarded value, which the `is_object` check turns
    // away.
    const auto json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    // The pointer points into `json`, so it is valid only until the function returns; the fields
    // are copied into the result before that.
    const auto string_field = [&](const char* key) -> const std::string* {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) return nullptr;
        return found->get_ptr<const std::string*>();
    };
    const std::string* name = string_field("name");
    const std::string* path = string_field("path");
    const std::string* serial = string_field("serialNumber");
    const auto pid = json.find("pid");
    // All three strings and an integer pid must be present; a pid given as text or a fraction
    // rejects the whole entry.
    if (!name || !path || !serial || pid == json.end() || !pid->is_number_integer()) {
        return std::nullopt;
    }
    return VirtualAdapter{*name, *path, *serial, pid->get<long>()};
}

bool stale(const VirtualAdapter& adapter) {
    // Stale means the owning process is gone or the registered path no longer exists.
    return !process_alive(adapter.pid) || !path_exists(adapter.path);
}

std::vector<fs::path> entry_files(const fs::path& directory) {
    std::vector<fs::path> files;
    std::error_code error;
    // An error while opening or advancing stops the scan and keeps the files found so far.
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        // Names starting with a dot are skipped along with anything not ending in ".json".
        if (file.extension() == ".json" && file.filename().string().front() != '.') {
            files.push_back(file);
        }
    }
    // Sorting by path gives a stable order, e.g. "1-dead.json" before "2-gone.json".
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

fs::path adapter_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute value is used; "relative" or an empty value falls back to
    // /tmp/qelva-<euid>/adapters.
    if (runtime != nullptr && runtime[0] == '/') return fs::path(runtime) / "qelva" / "adapters";
    return fs::path("/tmp") / ("qelva-" + std::to_string(::geteuid())) / "adapters";
}

std::expected<AdapterRegistration, Error> register_adapter(const VirtualAdapter& adapter,
                                                           const fs::path& directory) {
    if (adapter.name.empty() || adapter.path.empty() || adapter.serial_number.empty()) {
        return std::unexpected(caller_error("a virtual adapter needs a name, a path and a serial number"));
    }
    // The path must come back unchanged from `valid_utf8`; the name and serial number are instead
    // stored with bad bytes replaced.
    if (detail::valid_utf8(adapter.path) != adapter.path) {
        return std::unexpected(caller_error("the path of a virtual adapter must be valid UTF-8"));
    }
    // The parent is made first, since `mkdir` creates only the last path component.
    if (auto made = ensure_private_directory(directory.parent_path()); !made) {
        return std::unexpected(made.error());
    }
    if (auto made = ensure_private_directory(directory); !made) return std::unexpected(made.error());

    // Only entries read successfully and found stale are removed; unreadable files stay.
    for (const fs::path& file : entry_files(directory)) {
        if (auto entry = read_entry(file); entry && stale(*entry)) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }

    // The counter makes each stem unique within the process; e.g. pid 1234 registers
    // "1234-1.json", then "1234-2.json".
    static std::atomic<unsigned> sequence{0};
    const long pid = static_cast<long>(::getpid());
    const std::string stem = std::to_string(pid) + "-" + std::to_string(++sequence);
    const fs::path file = directory / (stem + ".json");
    // The leading dot and ".tmp" ending keep `entry_files` from reading a half-written temporary.
    const fs::path temporary = directory / ("." + stem + ".json.tmp");

    const nlohmann::json entry = {
        {"name", detail::valid_utf8(adapter.name)},
        {"path", adapter.path},
        {"pid", pid},
        {"serialNumber", detail::valid_utf8(adapter.serial_number)},
    };
    const std::string text = entry.dump() + "\n";
    {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(system_error(errno));
        // A single write is made; a short one counts as failure with EIO, and `errno` is saved
        // before `close` can change it.
        const ssize_t written = ::write(fd, text.data(), text.size());
        const int write_error = errno;
        ::close(fd);
        if (written != static_cast<ssize_t>(text.size())) {
            ::unlink(temporary.c_str());
            return std::unexpected(system_error(written < 0 ? write_error : EIO));
        }
    }
    // Readers see either no file or a whole one.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        // `errno` is saved because `unlink` may overwrite it.
        const int code = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(system_error(code));
    }
    return AdapterRegistration(file);
}

std::vector<VirtualAdapter> list_virtual_adapters(const fs::path& directory) {
    std::vector<VirtualAdapter> adapters;
    // A directory failing the privacy check gives an empty list rather than an error.
    if (!trusted(directory)) return adapters;
    for (const fs::path& file : entry_files(directory)) {
        if (auto entry = read_entry(file); entry && !stale(*entry)) adapters.push_back(std::move(*entry));
    }
    return adapters;
}

}  // namespace qelva::serial
