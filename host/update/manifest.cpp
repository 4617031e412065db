/*
 * Parses and checks the JSON release manifest, then picks the entry for this build.
 * parse_release_manifest requires a version that Version::parse accepts and checks the optional
 * notes and pub_date. It then reads either a "platforms" object of per-key entries or, when that
 * is absent or null, one url/signature pair at the top level, stored as everywhere. Each failure
 * reads "invalid release manifest: …" and names the key. select_release_entry chooses by target
 * and installer kind and records the key it used.
 */
#include "host/update/manifest.hpp"

#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::host {
namespace {

using json = nlohmann::json;

std::unexpected<std::string> invalid(std::string what) {
    return std::unexpected("invalid release manifest: " + std::move(what));
}

bool starts_with_https(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i]) return false;
    }
    return true;
}

// `where` is the key prefix used in messages: "" or "platforms.linux-x86_64.".
std::expected<ReleaseEntry, std::string> read_entry(const json& object, const std::string& where) {
    ReleaseEntry entry;
    for (auto [key, target] : {std::pair{"url", &entry.url}, std::pair{"signature", &entry.signature}}) {
        auto found = object.find(key);
        if (found == object.end() || found->is_null()) return invalid("missing " + where + key);
        if (!found->is_string() || found->get_ref<const std::string&>().empty())
            return invalid(where + key + " must be a non-empty text");
        *target = found->get<std::string>();
    }
    if (!starts_with_https(entry.url)) return invalid(where + "url is not an https address");
    return entry;
}

std::expected<std::optional<std::string>, std::string> optional_text(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) return invalid(std::string(key) + " must be a text");
    return found->get<std::string>();
}

// Reads exactly n ASCII digits starting at `at`; false when the text is too short or a non-digit
// occurs.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& value) {
    if (at + n > s.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// Checks the shape "YYYY-MM-DDTHH:MM:SS", then an optional fraction of at least one digit, then Z
// or ±HH:MM. For example, in "2024-02-29T12:00:00.5+01:00" the fraction ends at index 21, where
// '+' begins an offset, and the size 27 equals 21 + 6, so it is accepted.
bool is_date_time(std::string_view s) {
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, hour) || s[13] != ':' ||
        !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    if (hour > 23 || minute > 59 || second > 60) return false;  // 60: a leap second
    std::size_t at = 19;
    if (at < s.size() && s[at] == '.') {
        std::size_t start = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        if (at == start) return false;
    }
    if (at == s.size()) return false;  // the offset is required
    if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
    if (s[at] != '+' && s[at] != '-') return false;
    int offset_hour, offset_minute;
    return s.size() == at + 6 && digits(s, at + 1, 2, offset_hour) && s[at + 3] == ':' &&
           digits(s, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

std::expected<ReleaseManifest, std::string> parse_release_manifest(std::string_view text) {
    json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return invalid("not JSON");
    if (!root.is_object()) return invalid("not a JSON object");

    ReleaseManifest manifest;
    auto version = root.find("version");
    if (version == root.end() || version->is_null()) return invalid("missing version");
    if (!version->is_string()) return invalid("version must be a text");
    manifest.version_text = version->get<std::string>();
    auto parsed = Version::parse(manifest.version_text);
    if (!parsed) return invalid("version '" + manifest.version_text + "' is not a version");
    manifest.version = *parsed;

    auto notes = optional_text(root, "notes");
    if (!notes) return std::unexpected(notes.error());
    manifest.notes = *notes;
    auto pub_date = optional_text(root, "pub_date");
    if (!pub_date) return std::unexpected(pub_date.error());
    if (*pub_date && !is_date_time(**pub_date))
        return invalid("pub_date '" + **pub_date + "' is not a date and time");
    manifest.pub_date = *pub_date;

    // When platforms is present and not null, a top-level url and signature are not read at all.
    auto platforms = root.find("platforms");
    if (platforms != root.end() && !platforms->is_null()) {
        if (!platforms->is_object()) return invalid("platforms must be an object");
        for (const auto& [key, value] : platforms->items()) {
            std::string where = "platforms." + key + ".";
            if (!value.is_object()) return invalid("platforms." + key + " must be an object");
            auto entry = read_entry(value, where);
            if (!entry) return std::unexpected(entry.error());
            manifest.platforms.emplace(key, std::move(*entry));
        }
    } else {
        auto entry = read_entry(root, "");
        if (!entry) return std::unexpected(entry.error());
        manifest.everywhere = std::move(*entry);
    }
    return manifest;
}

std::expected<ReleaseEntry, std::string> select_release_entry(const ReleaseManifest& manifest,
                                                              std::string_view target,
                                                              std::string_view installer_kind) {
    // A copy of the entry with platform_key set to the key that matched, or to target for an entry
    // that serves every target.
    const auto chosen = [](const ReleaseEntry& entry, std::string_view key) {
        ReleaseEntry out = entry;
        out.platform_key = std::string(key);
        return out;
    };
    // A manifest without platforms serves every target with the same entry.
    if (manifest.everywhere) return chosen(*manifest.everywhere, target);
    const std::string with_kind_prefix = std::string(target) + "-";
    // Order: target plus kind first, then the bare target, then the only target-with-one-word-kind
    // key. For target "linux-x86_64" and kind "deb", "linux-x86_64-deb" wins over "linux-x86_64".
    if (!installer_kind.empty()) {
        const std::string key = with_kind_prefix + std::string(installer_kind);
        if (auto found = manifest.platforms.find(key); found != manifest.platforms.end())
            return chosen(found->second, key);
    }
    if (auto found = manifest.platforms.find(target); found != manifest.platforms.end())
        return chosen(found->second, target);
    // A kind is one word: "linux-x86_64-deb" is the target with a kind,
    // "linux-x86_64-v2-deb" is not.
    std::vector<std::string_view> any_kind;
    for (const auto& [key, entry] : manifest.platforms) {
        std::string_view rest = std::string_view(key);
        if (!rest.starts_with(with_kind_prefix)) continue;
        rest.remove_prefix(with_kind_prefix.size());
        if (!rest.empty() && rest.find('-') == std::string_view::npos) any_kind.push_back(key);
    }
    // Even when a different kind was asked for, a single match is taken: with kind "deb" and only
    // "linux-x86_64-appimage" present, that entry is chosen.
    if (any_kind.size() == 1) return chosen(manifest.platforms.find(any_kind.front())->second, any_kind.front());
    if (any_kind.empty()) return std::unexpected("the release has no installer for " + std::string(target));
    std::string keys;
    for (std::string_view key : any_kind) keys += (keys.empty() ? "" : ", ") + std::string(key);
    return std::unexpected("the release has several installers for " + std::string(target) + " (" + keys +
                           ") and this build names no installer kind");
}

}  // namespace qelva::host
