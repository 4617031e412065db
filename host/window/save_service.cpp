/*
 * Turns the page's save_dialog and save_write arguments into checked values: parse_save_request
 * builds the dialog's request and filters, safe_file_name reduces any suggested name to a bare
 * file name, and decode_save_data yields the bytes from strict base64 or an integer array. Each
 * check stops at the first bad value and reports it as an unexpected string. SaveHandles maps the
 * opaque numbers given to the page to the paths the user chose.
 */
#include "host/window/save_service.hpp"

namespace qelva::host {
namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The length must be a multiple of 4, and '=' may only stand in the third or fourth place of the
// last quartet, with nothing after it. For example, "TWE=" gives 19, 22 and 4 plus one pad, so n =
// 0x4D6100 and two bytes, 0x4D and 0x61, come out.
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

// Keeps what follows the last slash or backslash and drops control bytes, while keeping bytes 0x80
// and up so UTF-8 survives: "../x/a\nb.txt" becomes "ab.txt".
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
    // A null suggestedName counts as absent and yields "download".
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
        // The accept keys are media types, visited in nlohmann's sorted key order. Each value is
        // one extension or a list of them, and each extension becomes a pattern:
        // {"application/json": ".json"} gives "*.json".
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
        // Without a description, the filter is named after its first media type, or stays empty
        // when accept was an empty object.
        if (filter.description.empty()) filter.description = filter.mime_types.empty() ? "" : filter.mime_types[0];
        request.filters.push_back(std::move(filter));
    }
    return request;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_save_data(const nlohmann::json& args) {
    // When "base64" is present, it alone is read, even if "bytes" is there too.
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
        // Each element must be an integer from 0 to 255; an empty array yields no bytes.
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
            return std::unexpected(std::string("bytes: must be an array of integers 0 to 255"));
        out.push_back(static_cast<std::uint8_t>(b.get<std::int64_t>()));
    }
    return out;
}

// Numbers start at 1 and keep rising across clear(), so a handle from a forgotten page never names
// a file chosen on the next one.
std::uint64_t SaveHandles::add(std::filesystem::path path) {
    auto id = next_++;
    paths_.emplace(id, std::move(path));
    return id;
}

// Returns a copy of the path, or nothing for an unknown or forgotten handle.
std::optional<std::filesystem::path> SaveHandles::find(std::uint64_t handle) const {
    auto it = paths_.find(handle);
    if (it == paths_.end()) return std::nullopt;
    return it->second;
}

}  // namespace qelva::host
