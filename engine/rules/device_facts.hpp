#pragma once
// What a configuration says about the device itself: its serial number, its
// tags, its firmware and hardware versions, whether it is SIL-locked and
// which of its blocks are damaged. Recovery copies are left out: they hold
// the previous configuration, not the device's present one.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::rules {

enum class Sil { none, open, locked };

// A firmware or hardware version the device reports in a field of its own.
struct VersionFact {
    std::string block;
    std::string id;
    std::string text;  // trimmed, never empty
};

struct DeviceFacts {
    std::optional<std::string> serial;  // trimmed, never empty
    std::vector<std::string> tags;      // trimmed, distinct, in document order
    std::vector<VersionFact> versions;  // in document order
    Sil sil = Sil::none;
    // Blocks whose stored structure CRC was read wrong ("crcOk": false): the
    // configuration stored in the device is damaged, nothing may be written
    // over it but a backup.
    std::vector<std::string> damaged;
};

DeviceFacts device_facts(const nlohmann::json& document);

}  // namespace qelva::rules
