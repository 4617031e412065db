#pragma once
// Vocabulary shared by the PR and Modbus description formats.
#include <cstdint>
#include <string>

namespace qelva::devices {

// Every user-visible text of a description: German and English.
struct Label {
    std::string de;
    std::string en;
    bool operator==(const Label&) const = default;
};

// Raw-value limits of a field, both inclusive.
struct Range {
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool operator==(const Range&) const = default;
};

// The line settings a link is opened with for a device.
struct SerialSettings {
    std::uint32_t baud_rate = 0;
    bool rts = false;
    bool dtr = false;
    bool operator==(const SerialSettings&) const = default;
};

}  // namespace qelva::devices
