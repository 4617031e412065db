#pragma once
// A release version as the release manifest and the running program state it:
// MAJOR.MINOR.PATCH with an optional "-" pre-release and "+" build part.
// Ordering follows semantic-versioning precedence: a pre-release comes before
// its release, and the build part is ignored, so 1.0.0+a == 1.0.0+b.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelva::host {

class Version {
public:
    // Nothing outside the grammar is accepted: no "v" prefix, no missing
    // parts, no leading zeros in numbers, no empty identifiers.
    static std::optional<Version> parse(std::string_view text);

    std::uint64_t major() const { return major_; }
    std::uint64_t minor() const { return minor_; }
    std::uint64_t patch() const { return patch_; }
    bool is_prerelease() const { return !prerelease_.empty(); }

    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }

private:
    std::uint64_t major_ = 0;
    std::uint64_t minor_ = 0;
    std::uint64_t patch_ = 0;
    std::vector<std::string> prerelease_;
};

}  // namespace qelva::host
