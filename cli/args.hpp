#pragma once
// The command line of `qelva`: what the user asked for, read from argv
// without touching anything. Every mistake is a usage error whose text says
// what is wrong; main prints it with the usage and exits with status 1.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelva::cli {

enum class Command {
    help,
    ports,
    description,
    factory_devices,
    factory_config,
    check_description,
    identify,
    read,
    live,
    sim,
    plan,
    write,
    apply,
    diff,
    report,
    restore,
    fields,
    version,
};

struct Invocation {
    Command command = Command::help;
    std::string device;               // description, factory-config, fields; --device
    std::optional<std::string> variant;  // factory-config, fields
    std::string file;                 // check-description FILE, sim CAPTURE, apply FILE, diff FILE, restore BACKUP
    std::optional<std::string> other_file;  // diff FILE1 FILE2: the second
    std::string port;                 // --port
    bool secrets = false;             // read --secrets
    std::optional<std::uint64_t> count;  // live --count; none: until interrupted
    std::uint32_t interval_ms = 1000;    // live --interval-ms
    bool csv = false;                    // live --csv
    std::optional<std::string> trace;    // --trace FILE
    std::optional<std::string> steps;    // --steps FILE
    bool pace = false;                   // sim --pace
    std::uint32_t late_ms = 0;           // sim --late-ms
    std::optional<std::uint64_t> drop_after_writes;  // sim --drop-after-writes N
    std::string block;                   // plan, write, apply, restore: --block
    std::vector<std::pair<std::string, std::string>> sets;  // plan, write, apply: --set FIELD=VALUE, in given order
    bool yes = false;                    // write, apply, restore --yes: no question on the terminal
    std::optional<std::string> backup;   // write --backup FILE
    bool no_backup = false;              // write, apply: --no-backup, said explicitly
    std::optional<std::string> backup_dir;  // apply, restore --backup-dir DIR
    std::string lang = "en";             // every command that prints for a person: --lang de|en, of labels and numbers
    bool json = false;                   // --json: what a command prints as JSON in place of its table
    bool raw = false;                    // plan, write, apply, diff --raw: --set and sheet values in document units
    std::optional<std::string> values;   // apply, diff --values FILE.csv
    std::optional<std::uint64_t> row;    // apply, diff --row N, from 1
    std::optional<std::string> serial;   // apply, diff --serial SERIAL; sim --serial N: the serial number served
    std::optional<std::string> tag;      // sim --tag T: the tag served
    std::optional<std::string> out;      // report --out FILE; none: standard output
    std::optional<std::string> support;  // --support FILE: the support file when a device command fails
    std::optional<std::string> record;   // apply --record FILE: the as-found/as-left record of the write
    bool operator==(const Invocation&) const = default;
};

// The arguments after the program name.
std::expected<Invocation, std::string> parse_args(std::span<const std::string_view> args);

// "apply", "read", ...: the command as typed; none for a word that names none.
std::string_view command_name(Command command);
std::optional<Command> command_named(std::string_view word);

// The usage text printed by `qelva help` and after a usage error.
std::string_view usage();

}  // namespace qelva::cli
