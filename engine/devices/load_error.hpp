#pragma once
// Why a description file did not load. The built-in files must always load, so
// for them this is a defect of the product; for a file under development it
// says exactly where the problem is.
#include <string>

namespace qelva::devices {

struct LoadError {
    enum class Kind {
        json,     // the text is not valid JSON or not the format's shape
        content,  // a check on the content failed
    };
    Kind kind = Kind::content;
    std::string path;     // where, from the file's own keys and ids (content only)
    std::string message;

    static LoadError json(std::string message) { return {Kind::json, {}, std::move(message)}; }
    static LoadError at(std::string path, std::string message) {
        return {Kind::content, std::move(path), std::move(message)};
    }

    // "invalid device file: {}" or "invalid device file at {}: {}"
    std::string text() const {
        if (kind == Kind::json) return "invalid device file: " + message;
        return "invalid device file at " + path + ": " + message;
    }
    bool operator==(const LoadError&) const = default;
};

}  // namespace qelva::devices
