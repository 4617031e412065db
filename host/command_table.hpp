#pragma once
// The host's named commands: the one way the page (through the window's
// command channel) and the command-line program reach the serial link and the
// updater. A command takes one JSON object of named arguments and returns one
// JSON value, or fails with one plain error text. Commands block (port I/O,
// downloads), so callers run them on a worker thread; the table itself is
// immutable once built and may be shared between threads.
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qelva::host {

using CommandResult = std::expected<nlohmann::json, std::string>;
using Command = std::function<CommandResult(const nlohmann::json& args)>;

class CommandTable {
public:
    void add(std::string name, Command command);
    bool contains(std::string_view name) const;
    // An unknown name fails with "unknown command '{name}'"; arguments that
    // are not a JSON object fail with "arguments must be an object".
    CommandResult run(std::string_view name, const nlohmann::json& args) const;

private:
    std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace qelva::host
