/*
 * Registers the `ports` command and the five link commands into a command table, each as a lambda
 * that checks its JSON arguments before it touches the PortLink. The small argument helpers give
 * either the typed value or the exact error text the caller gets back, so a malformed call fails
 * before any port operation. The link lambdas capture the link by reference and the PortAccess by
 * value; `ports` captures only the access. Commands that only succeed or fail answer null,
 * `link_receive` answers an array of byte values, and `ports` answers a list of port objects.
 */
#include "host/link/commands.hpp"

#include <cstdint>
#include <limits>

#include "host/serial/enumerate.hpp"

namespace qelva::host {
namespace {

using nlohmann::json;

// Each helper below yields the parsed value or the text that is returned unchanged as the
// command's error.
template <typename T>
using Argument = std::expected<T, std::string>;

// The pointer points into `args`, so it is valid only while `args` lives.
Argument<const json*> find_argument(const json& args, const char* key) {
    const auto found = args.find(key);
    if (found == args.end()) return std::unexpected("missing argument '" + std::string(key) + "'");
    return &*found;
}

Argument<std::string> string_argument(const json& args, const char* key) {
    auto value = find_argument(args, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) return std::unexpected("argument '" + std::string(key) + "' must be a string");
    return (*value)->get<std::string>();
}

Argument<bool> bool_argument(const json& args, const char* key) {
    auto value = find_argument(args, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_boolean()) return std::unexpected("argument '" + std::string(key) + "' must be a boolean");
    return (*value)->get<bool>();
}

// The JSON library may hold a whole number as signed or unsigned, so both forms are checked:
// 4294967296 is unsigned but above the limit, -1 is signed and negative, and 9600.5 or "9600" is
// neither, so all three fail.
Argument<std::uint32_t> u32_argument(const json& args, const char* key) {
    auto value = find_argument(args, key);
    if (!value) return std::unexpected(value.error());
    const json& number = **value;
    const bool in_range =
        (number.is_number_unsigned() &&
         number.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) ||
        (number.is_number_integer() && !number.is_number_unsigned() && number.get<std::int64_t>() >= 0 &&
         number.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max());
    if (!in_range) {
        return std::unexpected("argument '" + std::string(key) + "' must be an unsigned 32-bit integer");
    }
    // Reading as uint64 is right for both stored forms, because the check above has already ruled
    // out negative values.
    return static_cast<std::uint32_t>(number.get<std::uint64_t>());
}

Argument<std::vector<std::uint8_t>> bytes_argument(const json& args, const char* key) {
    auto value = find_argument(args, key);
    if (!value) return std::unexpected(value.error());
    // One text covers both a non-array and any bad element, so the caller is not told which
    // element failed.
    const std::string wrong = "argument '" + std::string(key) + "' must be an array of integers 0 to 255";
    if (!(*value)->is_array()) return std::unexpected(wrong);
    std::vector<std::uint8_t> bytes;
    bytes.reserve((*value)->size());
    for (const json& item : **value) {
        // 1.5 fails the integer test, and -1 and 256 fail the range test; an empty array passes
        // and yields no bytes.
        if (!item.is_number_integer() || item.get<std::int64_t>() < 0 || item.get<std::int64_t>() > 255) {
            return std::unexpected(wrong);
        }
        bytes.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
    }
    return bytes;
}

// An unknown field becomes null instead of being left out, so every port entry has the same keys.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// Maps a link operation's outcome to a command result: its error text, or null on success.
CommandResult done(const std::expected<void, std::string>& result) {
    if (!result) return std::unexpected(result.error());
    return json(nullptr);
}

}  // namespace

json port_info_json(const serial::PortInfo& port) {
    return json{
        {"name", port.name},
        {"usb", port.usb ? json(serial::format_usb_ids(*port.usb)) : json(nullptr)},
        {"serialNumber", optional_text(port.serial_number)},
        {"product", optional_text(port.product)},
        {"upl410", port.upl410},
    };
}

void add_link_commands(CommandTable& table, PortLink& link, PortAccess access) {
    // The listing is made anew on each call and takes no link lock.
    table.add("ports", [access](const json&) -> CommandResult {
        auto ports = serial::list_ports(access.virtual_adapters);
        if (!ports) return std::unexpected(ports.error().message);
        json list = json::array();
        for (const serial::PortInfo& port : *ports) list.push_back(port_info_json(port));
        return list;
    });

    // The arguments are checked in order name, baud, rts, dtr, and the first bad one's text is
    // returned.
    table.add("link_open", [&link, access](const json& args) -> CommandResult {
        auto name = string_argument(args, "name");
        if (!name) return std::unexpected(name.error());
        auto baud = u32_argument(args, "baud");
        if (!baud) return std::unexpected(baud.error());
        auto rts = bool_argument(args, "rts");
        if (!rts) return std::unexpected(rts.error());
        auto dtr = bool_argument(args, "dtr");
        if (!dtr) return std::unexpected(dtr.error());
        // Asked anew at every open: an adapter plugged in or a simulator
        // started since the page's last listing counts, one gone does not.
        if (access.listed_ports_only) {
            // A failed listing returns the listing's own message; a name that is not listed
            // returns not_listed_port_text, and the link is left as it was.
            auto is_listed = serial::is_listed_port(*name, access.virtual_adapters);
            if (!is_listed) return std::unexpected(is_listed.error().message);
            if (!*is_listed) return std::unexpected(std::string(not_listed_port_text));
        }
        return done(link.open(*name, *baud, *rts, *dtr));
    });

    table.add("link_send", [&link](const json& args) -> CommandResult {
        auto bytes = bytes_argument(args, "bytes");
        if (!bytes) return std::unexpected(bytes.error());
        return done(link.send(*bytes));
    });

    table.add("link_receive", [&link](const json& args) -> CommandResult {
        // The wait is passed on whole; PortLink::receive itself caps it at max_wait_ms.
        auto wait_ms = u32_argument(args, "waitMs");
        if (!wait_ms) return std::unexpected(wait_ms.error());
        auto bytes = link.receive(*wait_ms);
        if (!bytes) return std::unexpected(bytes.error());
        // An empty byte vector becomes an empty JSON array, not null.
        return json(*bytes);
    });

    table.add("link_discard", [&link](const json&) -> CommandResult { return done(link.discard()); });

    // Closing cannot fail, so there is no error path.
    table.add("link_close", [&link](const json&) -> CommandResult {
        link.close();
        return json(nullptr);
    });
}

}  // namespace qelva::host
