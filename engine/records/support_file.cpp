/*
 * Builds the JSON text a user sends to support. support_file rejects a problem without a string
 * code and a trace that is not an array of strings. It then copies only the string-valued problem
 * keys code, message, detail and state. The device identity comes from device_identity when a
 * document is given, and otherwise from the bare device type. Steps that are not an array become
 * an empty array.
 */
#include "engine/records/support_file.hpp"

#include "engine/records/texts.hpp"
#include "engine/rules/device_facts.hpp"

namespace qelva::records {

using nlohmann::json;

json device_identity(const json& document) {
    json out = json::object();
    if (!document.is_object()) return out;
    for (const char* key : {"device", "variant", "name", "deviceNo"}) {
        const auto v = document.find(key);
        if (v != document.end() && v->is_string()) out[key] = *v;
    }
    // Without a string "device" the other keys are dropped too, so the caller sees an empty object
    // and can fall back to input.device.
    if (!out.contains("device")) return json::object();
    const auto facts = rules::device_facts(document);
    // Serial and tags come from rules::device_facts and are added only when it found them.
    if (facts.serial) out["serial"] = *facts.serial;
    if (!facts.tags.empty()) out["tags"] = facts.tags;
    return out;
}

std::expected<std::string, std::string> support_file(const SupportInput& input) {
    const json& p = input.problem;
    if (!p.is_object() || !p.contains("code") || !p["code"].is_string()) {
        return std::unexpected(std::string("the problem has no code"));
    }
    json problem = json::object();
    for (const char* key : {"code", "message", "detail", "state"}) {
        const auto v = p.find(key);
        if (v != p.end() && v->is_string()) problem[key] = *v;
    }
    if (!input.trace.is_array()) return std::unexpected(std::string("the trace is no list of lines"));
    for (const auto& line : input.trace) {
        if (!line.is_string()) return std::unexpected(std::string("the trace is no list of lines"));
    }
    json device = input.document ? device_identity(*input.document) : json::object();
    // The fallback applies when there is no document, or when the document yields no identity; a
    // found identity always wins over input.device.
    if (device.empty() && input.device) device["device"] = *input.device;

    json out{
        {"kind", "qelva support file"},
        {"program", {{"name", text(Lang::en, "appTitle")}, {"version", input.version}, {"build", input.build}}},
        {"platform", input.platform},
        {"created", input.created},
        {"problem", problem},
        {"device", device},
        {"trace", input.trace},
        {"steps", input.steps.is_array() ? input.steps : json::array()},
    };
    return out.dump();
}

}  // namespace qelva::records
