#include "host/window/save_service.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qelva::host {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(std::string("base64: length is not a multiple of 4"));
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0 || (v[k] = base64_value(c)) < 0)
                return std::unexpected(std::string("base64: invalid character"));
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
    std::string out;
    for (unsigned char c : suggested)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    if (out.empty() || out == "." || out == "..") out = "download";
    return out;
}

std::expected<SaveRequest, std::string> parse_save_request(const nlohmann::json& args) {
    SaveRequest request;
    if (!args.is_object()) return std::unexpected(std::string("arguments must be an object"));
    if (auto name = args.find("suggestedName"); name != args.end() && !name->is_null()) {
        if (!name->is_string()) return std::unexpected(std::string("suggestedName: must be a string"));
        request.suggested_name = safe_file_name(name->get<std::string>());
    } else {
        request.suggested_name = safe_file_name("");
    }
    auto types = args.find("types");
    if (types == args.end() || types->is_null()) return request;
    if (!types->is_array()) return std::unexpected(std::string("types: must be an array"));
    for (const auto& type : *types) {
        if (!type.is_object()) return std::unexpected(std::string("types: each entry must be an object"));
        FileFilter filter;
        if (auto d = type.find("description"); d != type.end()) {
            if (!d->is_string()) return std::unexpected(std::string("types: description must be a string"));
            filter.description = d->get<std::string>();
        }
        auto accept = type.find("accept");
        if (accept == type.end() || !accept->is_object())
            return std::unexpected(std::string("types: accept must be an object"));
        for (const auto& [mime, extensions] : accept->items()) {
            filter.mime_types.push_back(mime);
            const auto list = extensions.is_string() ? nlohmann::json::array({extensions}) : extensions;
            if (!list.is_array()) return std::unexpected(std::string("types: extensions must be a list"));
            for (const auto& ext : list) {
                if (!ext.is_string() || !ext.get<std::string>().starts_with('.'))
                    return std::unexpected(std::string("types: an extension must start with '.'"));
                filter.patterns.push_back("*" + ext.get<std::string>());
            }
        }
        if (filter.description.empty()) filter.description = filter.mime_types.empty() ? "" : filter.mime_types[0];
        request.filters.push_back(std::move(filter));
    }
    return request;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_save_data(const nlohmann::json& args) {
    if (auto b64 = args.find("base64"); b64 != args.end()) {
        if (!b64->is_string()) return std::unexpected(std::string("base64: must be a string"));
        return decode_base64(b64->get_ref<const std::string&>());
    }
    auto bytes = args.find("bytes");
    if (bytes == args.end() || !bytes->is_array())
        return std::unexpected(std::string("bytes: must be an array of integers 0 to 255"));
    std::vector<std::uint8_t> out;
    out.reserve(bytes->size());
    for (const auto& b : *bytes) {
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
            return std::unexpected(std::string("bytes: must be an array of integers 0 to 255"));
        out.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
    }
    return out;
}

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

std::uint64_t SaveHandles::add(std::filesystem::path path) {
    auto id = next_++;
    paths_.emplace(id, std::move(path));
    return id;
}

std::optional<std::filesystem::path> SaveHandles::find(std::uint64_t handle) const {
    auto it = paths_.find(handle);
    if (it == paths_.end()) return std::nullopt;
    return it->second;
}

}  // namespace qelva::host
