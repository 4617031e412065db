#pragma once
// The file a user sends to support when something failed: one JSON object
// holding the problem as the user saw it, the trace log and step records of
// the flows that led to it, the device's identity as far as it is known,
// and which program on which platform. Page and command line make it here,
// so support gets one format from both.
//
// Nothing secret goes in: the trace is the driver's, whose secret bytes are
// masked already, and the identity is taken from a configuration read
// without secrets, and only its id, variant, name, serial number and tags.
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qelva::records {

struct SupportInput {
    nlohmann::json problem;  // {"code", "message", "detail", optional "state"}
    // The configuration on screen (or read before the failure), when there is one.
    std::optional<nlohmann::json> document;
    // The device type tried, when no configuration is known.
    std::optional<std::string> device;
    nlohmann::json trace;  // the trace log's lines, oldest first
    nlohmann::json steps;  // the driver's step records with their timings
    std::string version;
    std::string build;
    nlohmann::json platform;  // what the caller can say about where it runs
    std::string created;      // the moment, as the caller writes it
};

// The support file's JSON text, compact with sorted keys. Fails for a
// problem without a code or lines of trace that are no texts.
std::expected<std::string, std::string> support_file(const SupportInput& input);

// {"device", "variant", "name", "serial", "tags"} of a configuration, the
// keys it has; an empty object for anything else.
nlohmann::json device_identity(const nlohmann::json& document);

}  // namespace qelva::records
