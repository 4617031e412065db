/*
 * Parses version text into three unsigned 64-bit numbers and a list of pre-release identifiers,
 * and orders two such versions. parse cuts off the build part at the first "+" before looking for
 * the first "-", so a "-" inside the build part stays there. Build identifiers are checked but
 * never stored, which is why versions that differ only in their build part compare equal. The
 * helpers split text on a separator and check identifiers, and compare_identifier gives
 * operator<=> its rule for pre-release identifiers.
 */
#include "host/update/version.hpp"

#include <algorithm>
#include <charconv>

namespace qelva::host {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_numeric(std::string_view s) { return !s.empty() && std::ranges::all_of(s, is_digit); }

bool is_identifier(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

std::optional<std::uint64_t> parse_number(std::string_view s) {
    // Leading zeros are rejected: "01" fails and "0" passes. A value above the uint64 range makes
    // from_chars report an error, so it becomes nullopt instead of wrapping.
    if (!is_numeric(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Always returns at least one part. An empty input gives one empty view, and "1..2" gives "1", "",
// "2", so empty parts reach the callers' identifier checks.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// Numeric identifiers compare as numbers and come before alphanumeric ones.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool an = is_numeric(a), bn = is_numeric(b);
    if (an && bn) {
        // Leading zeros were already rejected, so a longer digit string is the larger number: "10"
        // against "9" is decided by sizes 2 and 1. Equal lengths compare character by character,
        // which never overflows.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a.compare(b) <=> 0;
    }
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
    std::string_view core = text, pre, build;
    // "1.0.0+" leaves an empty build part, which splits into one empty identifier and fails
    // is_identifier.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        if (!std::ranges::all_of(split(build, '.'), is_identifier)) return std::nullopt;
    }
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        // "1.0.0-" fails here. "1.0.0-a..b" passes this check but fails at the identifier loop
        // below.
        if (pre.empty()) return std::nullopt;
    }
    auto numbers = split(core, '.');
    if (numbers.size() != 3) return std::nullopt;
    Version v;
    auto major = parse_number(numbers[0]), minor = parse_number(numbers[1]), patch = parse_number(numbers[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major_ = *major;
    v.minor_ = *minor;
    v.patch_ = *patch;
    if (!pre.empty()) {
        for (auto id : split(pre, '.')) {
            if (!is_identifier(id)) return std::nullopt;
            // A numeric identifier such as "01" is rejected, while "0a1" counts as alphanumeric
            // and is kept.
            if (is_numeric(id) && !parse_number(id)) return std::nullopt;
            v.prerelease_.emplace_back(id);
        }
    }
    return v;
}

std::strong_ordering operator<=>(const Version& a, const Version& b) {
    if (auto c = a.major_ <=> b.major_; c != 0) return c;
    if (auto c = a.minor_ <=> b.minor_; c != 0) return c;
    if (auto c = a.patch_ <=> b.patch_; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.prerelease_.empty() || b.prerelease_.empty())
        return a.prerelease_.empty() <=> b.prerelease_.empty();
    auto n = std::min(a.prerelease_.size(), b.prerelease_.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(a.prerelease_[i], b.prerelease_[i]); c != 0) return c;
    // When all shared identifiers are equal, the shorter list ranks lower: 1.0.0-alpha <
    // 1.0.0-alpha.1.
    return a.prerelease_.size() <=> b.prerelease_.size();
}

}  // namespace qelva::host
