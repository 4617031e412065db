/*
 * Turns the words after the program name into an Invocation, or into the one line of text that
 * says what is wrong. parse_args looks the first word up in a static table of command grammars,
 * then walks the remaining words, sorting them into positional arguments and options. Each option
 * is checked against that command's list and handed to apply, which validates the value and stores
 * it in the Invocation. Once every word is read, the positional count is checked, positionals are
 * placed into fields, and rules that tie options together are enforced. command_name and
 * command_named read the same table, and usage returns fixed text that is not built from it.
 */
#include "cli/args.hpp"

#include <charconv>
#include <limits>
#include <vector>

namespace qelva::cli {
namespace {

// The grammar of one command. It holds the word the user types, the Command it selects, how many
// positional arguments it accepts, and which options it allows.
struct Spec {
    std::string_view name;
    Command command;
    // min_positional and max_positional are inclusive bounds. parse_args refuses any count outside
    // them, so every command with a minimum of 1 can read positional[0] without checking.
    std::size_t min_positional;
    std::size_t max_positional;
    std::vector<std::string_view> options;  // "--x=" takes a value, "--x" is a switch
};

// A function-local static, built once on first use and initialised safely across threads. Because
// it lives until exit, the Spec pointer and name views taken from it stay valid. The 17 names are
// distinct, so a first-match lookup and a last-match lookup give the same result.
const std::vector<Spec>& specs() {
    static const std::vector<Spec> table{
        {"help", Command::help, 0, 0, {}},
        {"ports", Command::ports, 0, 0, {"--lang=", "--json"}},
        {"description", Command::description, 1, 1, {}},
        {"factory-devices", Command::factory_devices, 0, 0, {"--lang=", "--json"}},
        {"factory-config", Command::factory_config, 1, 2, {}},
        {"check-description", Command::check_description, 1, 1, {}},
        {"identify", Command::identify, 0, 0,
         {"--port=", "--device=", "--lang=", "--json", "--trace=", "--steps=", "--support="}},
        {"read", Command::read, 0, 0,
         {"--port=", "--device=", "--secrets", "--lang=", "--json", "--trace=", "--steps=", "--support="}},
        {"live", Command::live, 0, 0,
         {"--port=", "--device=", "--count=", "--interval-ms=", "--csv", "--json", "--lang=", "--trace=", "--steps=",
          "--support="}},
        {"sim", Command::sim, 1, 1, {"--pace", "--late-ms=", "--drop-after-writes=", "--serial=", "--tag="}},
        {"plan", Command::plan, 0, 0,
         {"--port=", "--device=", "--block=", "--set=", "--raw", "--lang=", "--json", "--trace=", "--steps=",
          "--support="}},
        {"write", Command::write, 0, 0,
         {"--port=", "--device=", "--block=", "--set=", "--raw", "--lang=", "--trace=", "--steps=", "--yes", "--backup=",
          "--no-backup", "--support="}},
        {"apply", Command::apply, 1, 1,
         {"--port=", "--backup-dir=", "--no-backup", "--yes", "--lang=", "--set=", "--raw", "--block=", "--values=",
          "--row=", "--serial=", "--record=", "--trace=", "--steps=", "--support="}},
        {"diff", Command::diff, 1, 2,
         {"--port=", "--lang=", "--json", "--set=", "--raw", "--block=", "--values=", "--row=", "--serial=", "--trace=",
          "--steps=", "--support="}},
        {"report", Command::report, 0, 1, {"--port=", "--device=", "--lang=", "--out=", "--trace=", "--steps=", "--support="}},
        {"restore", Command::restore, 1, 1,
         {"--port=", "--backup-dir=", "--no-backup", "--block=", "--yes", "--lang=", "--trace=", "--steps=", "--support="}},
        {"fields", Command::fields, 1, 2, {"--lang=", "--json"}},
    };
    return table;
}

// Wraps the text in single quotes for error messages, with no escaping, so a quote inside the text
// shows as typed.
std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Parses a whole decimal number within the inclusive range [min, max]. The option is passed in its
// table spelling, ending in "=", and the error message drops that last character. For example,
// number("--row=", "12x", 1, 4294967295) stops parsing at "x", so ptr != end, and the result is
// "--row needs a whole number from 1 to 4294967295, not '12x'".
std::expected<std::uint64_t, std::string> number(std::string_view option, std::string_view text,
                                                 std::uint64_t min, std::uint64_t max) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars refuses a sign, leading spaces and values too large for uint64
    // (result_out_of_range). The ptr check refuses trailing characters, and the min/max check
    // applies the caller's range.
    if (text.empty() || ec != std::errc{} || ptr != end || value < min || value > max) {
        return std::unexpected(std::string(option.substr(0, option.size() - 1)) + " needs a whole number from " +
                               std::to_string(min) + " to " + std::to_string(max) + ", not " + quoted(text));
    }
    return value;
}

// Stores one option's value into inv. The option is the table spelling, so value options end in
// "=", and for a switch parse_args always passes an empty value. Switches set a flag, and values
// that stand for files become engaged optionals. Later checks in parse_args tell "given" apart
// from "not given" by whether those optionals are engaged.
std::expected<void, std::string> apply(Invocation& inv, std::string_view option, std::string_view value) {
    // This list must name every option in the table that has no "="; a switch missing from it
    // would be refused as needing a value. --json and --raw are common to several commands, while
    // --secrets, --csv, --pace, --yes and --no-backup each belong to a few.
    const bool is_switch = option == "--secrets" || option == "--csv" || option == "--pace" || option == "--yes" ||
                           option == "--no-backup" || option == "--json" || option == "--raw";
    // Catches "--port=" as well as "--port" followed by an empty argument. Both give "--port needs
    // a value", so an empty string never reaches a field such as port, and the emptiness checks
    // later in parse_args therefore mean "not given".
    if (value.empty() && !is_switch) {
        // An empty port, device or file name is never meant.
        return std::unexpected(std::string(option.substr(0, option.size() - 1)) + " needs a value");
    }
    // Exact comparisons against the table spellings. Every value option in the table needs a
    // branch here to be stored.
    if (option == "--port=") inv.port = value;
    else if (option == "--device=") inv.device = value;
    else if (option == "--trace=") inv.trace = std::string(value);
    else if (option == "--steps=") inv.steps = std::string(value);
    else if (option == "--secrets") inv.secrets = true;
    else if (option == "--csv") inv.csv = true;
    else if (option == "--pace") inv.pace = true;
    else if (option == "--block=") inv.block = value;
    else if (option == "--yes") inv.yes = true;
    else if (option == "--backup=") inv.backup = std::string(value);
    else if (option == "--no-backup") inv.no_backup = true;
    else if (option == "--backup-dir=") inv.backup_dir = std::string(value);
    else if (option == "--json") inv.json = true;
    else if (option == "--raw") inv.raw = true;
    else if (option == "--values=") inv.values = std::string(value);
    else if (option == "--serial=") inv.serial = std::string(value);
    else if (option == "--tag=") inv.tag = std::string(value);
    else if (option == "--out=") inv.out = std::string(value);
    else if (option == "--support=") inv.support = std::string(value);
    else if (option == "--record=") inv.record = std::string(value);
    else if (option == "--lang=") {
        // Only the exact lower-case words "de" and "en" are accepted; "DE" is refused.
        if (value != "de" && value != "en") return std::unexpected("--lang needs de or en, not " + quoted(value));
        inv.lang = value;
    } else if (option == "--row=") {
        // Rows are counted from 1, so 0 is refused. The upper limit is uint32 max even though row
        // holds a uint64.
        auto n = number(option, value, 1, std::numeric_limits<std::uint32_t>::max());
        if (!n) return std::unexpected(n.error());
        inv.row = *n;
    }
    else if (option == "--set=") {
        // FIELD=VALUE; the value may itself contain "=" and may be empty (an empty text).
        const auto eq = value.find('=');
        // The split is at the first "=". "aOutHi=120.5" gives field "aOutHi" and value "120.5",
        // and "a=b=c" gives "a" and "b=c". "=5" has an empty field name and is refused, while
        // "aOutHi=" is accepted with an empty value.
        if (eq == std::string_view::npos || eq == 0) return std::unexpected("--set needs FIELD=VALUE, not " + quoted(value));
        std::string field(value.substr(0, eq));
        // A linear scan over the pairs already given. The second --set of the same field is
        // refused, so "--set a=1 --set a=2" gives "--set a given twice" instead of letting one
        // silently win.
        for (const auto& [given, _] : inv.sets) {
            if (given == field) return std::unexpected("--set " + field + " given twice");
        }
        // Appended, so the order the user gave is kept.
        inv.sets.emplace_back(std::move(field), std::string(value.substr(eq + 1)));
    }
    else if (option == "--count=") {
        // At least 1; there is no practical upper bound. When --count is absent, count stays
        // empty.
        auto n = number(option, value, 1, std::numeric_limits<std::uint64_t>::max());
        if (!n) return std::unexpected(n.error());
        inv.count = *n;
    } else if (option == "--late-ms=") {
        // Limited to 1 through 60,000 ms, so the cast to uint32 cannot lose bits.
        auto n = number(option, value, 1, 60'000);
        if (!n) return std::unexpected(n.error());
        inv.late_ms = static_cast<std::uint32_t>(*n);
    } else if (option == "--drop-after-writes=") {
        // Limited to at least 1 and at most uint32 max.
        auto n = number(option, value, 1, std::numeric_limits<std::uint32_t>::max());
        if (!n) return std::unexpected(n.error());
        inv.drop_after_writes = *n;
    } else if (option == "--interval-ms=") {
        // 0 is allowed here, unlike the other numbers. The top value is 24 hours in milliseconds
        // and fits in uint32, so the cast is exact.
        auto n = number(option, value, 0, 86'400'000);
        if (!n) return std::unexpected(n.error());
        inv.interval_ms = static_cast<std::uint32_t>(*n);
    }
    // Success carries no value; the caller only needs the error text when there is one.
    return {};
}

}  // namespace

// Command::version has no table entry and is spelled "--version", so it is special-cased. A
// Command that matches no entry yields an empty view. The returned views point into static
// storage.
std::string_view command_name(Command command) {
    if (command == Command::version) return "--version";
    for (const auto& spec : specs()) {
        if (spec.command == command) return spec.name;
    }
    return "";
}

// The reverse lookup of command_name. It matches only table names, so "--version" and "-h" return
// nullopt, while "help" is found.
std::optional<Command> command_named(std::string_view word) {
    for (const auto& spec : specs()) {
        if (spec.name == word) return spec.command;
    }
    return std::nullopt;
}

// The first word decides the grammar. Every later check returns at the first problem it meets, so
// the user sees one error at a time.
std::expected<Invocation, std::string> parse_args(std::span<const std::string_view> args) {
    Invocation inv;
    // With no arguments at all this is an error, not the help command.
    if (args.empty()) return std::unexpected(std::string("no command given"));
    // The default Invocation has command help, so "--help" or "-h" as the first word asks for
    // help, and any words after it are ignored.
    if (args[0] == "--help" || args[0] == "-h") return inv;
    if (args[0] == "--version") {
        // "--version" accepts nothing after it; "--version x" gives "unexpected argument 'x' for
        // --version".
        if (args.size() > 1) return std::unexpected("unexpected argument " + quoted(args[1]) + " for --version");
        inv.command = Command::version;
        return inv;
    }

    // A linear search; it leaves spec null only for a word that names no command.
    const Spec* spec = nullptr;
    for (const auto& s : specs()) {
        if (s.name == args[0]) spec = &s;
    }
    if (spec == nullptr) return std::unexpected("unknown command " + quoted(args[0]));
    inv.command = spec->command;

    // Positional arguments are collected in order and checked against the Spec only after every
    // option has been read.
    std::vector<std::string_view> positional;
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A word is positional if it does not start with "-", if it is a lone "-", or if it comes
        // after "--". For example, a file named "-x" needs "--" before it, and "-5" is read as an
        // option and refused as unknown.
        if (options_end || !arg.starts_with("-") || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
            continue;
        }
        // "--help" or "-h" anywhere before "--" throws away what was parsed so far and returns the
        // help invocation. Only the words before it have been checked, so "read --port p --help"
        // asks for help.
        if (arg == "--help" || arg == "-h") {
            inv = Invocation{};
            return inv;
        }
        // "--name value" or "--name=value"
        auto eq = arg.find('=');
        // The name runs up to the first "=". "--set=a=b" yields name "--set" and inline value
        // "a=b", while an argument with no "=" has no inline value.
        std::string_view name = arg.substr(0, eq);
        std::optional<std::string_view> inline_value;
        if (eq != std::string_view::npos) inline_value = arg.substr(eq + 1);

        std::optional<std::string_view> option;
        // The option is matched against this command's list only, compared with the "=" stripped
        // from the table spelling. An option valid for another command is refused as unknown here,
        // and "--json=1" still finds the switch so that it can be refused as taking no value.
        for (auto o : spec->options) {
            std::string_view bare = o.ends_with("=") ? o.substr(0, o.size() - 1) : o;
            if (bare == name) option = o;
        }
        if (!option) {
            return std::unexpected("unknown option " + quoted(name) + " for " + std::string(spec->name));
        }
        std::string_view value;
        // A value option takes its inline value if there is one. Otherwise it consumes the next
        // word as written, even one starting with "-", so "--port --json" sets port to "--json".
        if (option->ends_with("=")) {
            if (inline_value) {
                value = *inline_value;
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                return std::unexpected(std::string(name) + " needs a value");
            }
        } else if (inline_value) {
            // A switch given any inline value, even an empty one as in "--yes=", is refused,
            // because inline_value is engaged.
            return std::unexpected(std::string(name) + " takes no value");
        }
        // The first failing option ends parsing, and words after it are not examined.
        if (auto applied = apply(inv, *option, value); !applied) return std::unexpected(applied.error());
    }

    if (positional.size() < spec->min_positional || positional.size() > spec->max_positional) {
        if (positional.size() > spec->max_positional) {
            // Names the first surplus word. "description a b" has a maximum of 1, so the error
            // points at positional[1]: "unexpected argument 'b' for description".
            return std::unexpected("unexpected argument " + quoted(positional[spec->max_positional]) + " for " +
                                   std::string(spec->name));
        }
        // This is reached only when there are too few positionals, so only commands with a minimum
        // of 1 get here. The placeholder word follows the usage text: DEVICE for description,
        // factory-config and fields.
        std::string_view needs = inv.command == Command::check_description || inv.command == Command::apply ||
                                         inv.command == Command::diff
                                     ? "FILE"
                                 : inv.command == Command::sim     ? "CAPTURE"
                                 : inv.command == Command::restore ? "BACKUP"
                                                                   : "DEVICE";
        return std::unexpected(std::string(spec->name) + " needs " + std::string(needs));
    }
    // Places positionals into fields. The count check above guarantees positional[0] exists
    // wherever it is read without a check. Only factory-config and fields accept a VARIANT, and of
    // the file commands only diff accepts a second file.
    switch (inv.command) {
        case Command::description:
        case Command::factory_config:
        case Command::fields:
            // These three commands do not list --device, so the positional cannot overwrite a
            // --device option.
            inv.device = positional[0];
            if (positional.size() > 1) inv.variant = std::string(positional[1]);
            break;
        case Command::report:
            if (!positional.empty()) inv.file = positional[0];
            break;
        case Command::check_description:
        case Command::sim:
        case Command::apply:
        case Command::diff:
        case Command::restore:
            inv.file = positional[0];
            if (positional.size() > 1) inv.other_file = std::string(positional[1]);
            break;
        default:
            break;
    }
    // An empty string argument does not start with "-", so it passes as a positional. This check
    // catches `description ""`, which the count check lets through.
    if ((inv.command == Command::description || inv.command == Command::factory_config || inv.command == Command::fields) &&
        inv.device.empty()) {
        return std::unexpected(std::string(spec->name) + " needs DEVICE");
    }
    // plan and write share every requirement except the backup rule, which is enforced for write
    // only.
    const bool writing = inv.command == Command::plan || inv.command == Command::write;
    // An empty port here can only mean --port was not given, because apply refuses empty values.
    if (inv.command == Command::identify || inv.command == Command::read || inv.command == Command::live || writing) {
        if (inv.port.empty()) return std::unexpected(std::string(spec->name) + " needs --port PORT");
    }
    // CSV and JSON are two different formats for the same output, so live can print only one of
    // them.
    if (inv.command == Command::live && inv.csv && inv.json) {
        return std::unexpected(std::string("--csv and --json exclude each other"));
    }
    // These checks run in a fixed order, so the error names the first missing piece: device, then
    // block, then at least one --set.
    if (writing && inv.device.empty()) return std::unexpected(std::string(spec->name) + " needs --device ID");
    if (writing && inv.block.empty()) return std::unexpected(std::string(spec->name) + " needs --block BLOCK");
    if (writing && inv.sets.empty()) return std::unexpected(std::string(spec->name) + " needs at least one --set FIELD=VALUE");
    // With backup as an engaged optional and no_backup as a flag, exactly one of them must be set.
    // Giving both is refused, and so is giving neither.
    if (inv.command == Command::write) {
        // Writing without a backup is a decision the user states, never a default.
        if (inv.backup && inv.no_backup) return std::unexpected(std::string("--backup and --no-backup exclude each other"));
        if (!inv.backup && !inv.no_backup) return std::unexpected(std::string("write needs --backup FILE or --no-backup"));
    }
    // apply is not in the port check above, so it checks --port itself before the backup rule.
    if (inv.command == Command::apply) {
        if (inv.port.empty()) return std::unexpected(std::string("apply needs --port PORT"));
        // As with write: going without backups is said, never assumed.
        if (inv.backup_dir && inv.no_backup) return std::unexpected(std::string("--backup-dir and --no-backup exclude each other"));
        if (!inv.backup_dir && !inv.no_backup) return std::unexpected(std::string("apply needs --backup-dir DIR or --no-backup"));
    }
    if (inv.command == Command::apply || inv.command == Command::diff) {
        // `!inv.row == !inv.serial` is true when both or neither are given. So --values needs
        // exactly one of them: "--values a.csv --row 2 --serial X" is refused, and so is "--values
        // a.csv" on its own.
        if (inv.values && !inv.row == !inv.serial) return std::unexpected(std::string("--values needs either --row N or --serial SERIAL"));
        // Only apply and diff are checked here, so sim's own --serial is unaffected.
        if (!inv.values && (inv.row || inv.serial)) return std::unexpected(std::string("--row and --serial need --values FILE.csv"));
        // --block only names the block of --set or --values fields, so on its own it would have no
        // effect.
        if (!inv.block.empty() && inv.sets.empty() && !inv.values) {
            return std::unexpected(std::string("--block names the block of --set or --values fields"));
        }
        // --raw changes only how --set and sheet values are read, so without them it is refused.
        if (inv.raw && inv.sets.empty() && !inv.values) return std::unexpected(std::string("--raw is for --set or --values"));
    }
    // restore follows the same port-then-backup order as apply.
    if (inv.command == Command::restore) {
        if (inv.port.empty()) return std::unexpected(std::string("restore needs --port PORT"));
        // A restore is a write: going without a backup of what it replaces is said, never assumed.
        if (inv.backup_dir && inv.no_backup) return std::unexpected(std::string("--backup-dir and --no-backup exclude each other"));
        if (!inv.backup_dir && !inv.no_backup) return std::unexpected(std::string("restore needs --backup-dir DIR or --no-backup"));
    }
    if (inv.command == Command::report) {
        // Of a saved configuration, or of the device on a port: one of the two.
        if (inv.file.empty() == inv.port.empty()) return std::unexpected(std::string("report needs FILE or --port PORT"));
        // Reporting from a file never opens a port, so options that act only on a device are
        // refused. --out and --lang remain allowed.
        if (!inv.file.empty() && (!inv.device.empty() || inv.trace || inv.steps || inv.support)) {
            return std::unexpected(std::string("--device, --trace, --steps and --support need --port"));
        }
    }
    // diff compares FILE either with the device on --port or with a second FILE, and needs exactly
    // one of the two.
    if (inv.command == Command::diff) {
        if (inv.other_file && !inv.port.empty()) return std::unexpected(std::string("diff FILE1 FILE2 compares two files: no --port"));
        if (!inv.other_file && inv.port.empty()) return std::unexpected(std::string("diff FILE needs --port PORT or a second FILE"));
        // A comparison of two files makes no device flows, so trace and step logs would be empty.
        if (inv.other_file && (inv.trace || inv.steps)) return std::unexpected(std::string("--trace and --steps need --port"));
    }
    // Every returned Invocation has passed all of the checks above.
    return inv;
}

// A raw string literal with static storage, so the returned view stays valid. It is written by
// hand, not generated from specs(), so it must be kept in step with the table and the checks when
// options change.
std::string_view usage() {
    return R"(usage: qelva COMMAND [OPTIONS]

  ports [--lang de|en] [--json]  list the serial ports (a table, or JSON)
  description DEVICE             print the description file of a built-in device
  factory-devices [--lang de|en] [--json]
                                 list the devices factory settings exist for (a
                                 table, or JSON)
  factory-config DEVICE [VARIANT]
                                 print a configuration made of factory settings (JSON)
  fields DEVICE [VARIANT] [--lang de|en] [--json]
                                 the parameter fields of a built-in device: block,
                                 id, label, unit, range in display units, the
                                 options of a choice, writable or read-only (a
                                 table, or JSON)
  check-description FILE         check a device description file: "ok" or the reason
  identify --port PORT [--device ID] [--lang de|en] [--json]
                                 identify the device on PORT (a table, or JSON)
  read --port PORT [--device ID] [--secrets] [--lang de|en] [--json]
                                 read the device's configuration: its facts, then
                                 the parameters group by group as the page shows
                                 them, in display units (a table; secret values
                                 only with --secrets), or the document (JSON)
  live --port PORT [--device ID] [--count N] [--interval-ms MS] [--lang de|en] [--csv | --json]
                                 identify the device (unless --device names it)
                                 and read its configuration, then print live
                                 readings one a line: a table (a time column,
                                 then each measured value in display units,
                                 headed by label and unit), CSV as the page
                                 saves it, or each reading's JSON; the first
                                 reading after that is a warm-up and not
                                 printed; without --count until interrupted
  plan --port PORT --device ID --block BLOCK --set FIELD=VALUE... [--raw] [--lang de|en] [--json]
                                 plan a write without writing: print the planned
                                 changes and telegrams (a table, or the plan as JSON)
  write --port PORT --device ID --block BLOCK --set FIELD=VALUE... [--raw] [--lang de|en]
        (--backup FILE | --no-backup) [--yes]
                                 plan, show the changes, ask for confirmation
                                 (unless --yes), store the previous content in
                                 FILE, write, verify. Last line: one JSON summary
  apply FILE --port PORT (--backup-dir DIR | --no-backup) [--yes] [--lang de|en]
        [--set FIELD=VALUE... [--block BLOCK]] [--values FILE.csv (--row N | --serial SERIAL)]
        [--raw] [--record FILE]
                                 put a configuration file onto the device: read it,
                                 take the file's values of its parameters (read-only
                                 ones are listed, not taken), add the values the tool
                                 derives, plan every block, show all changes, ask once
                                 (unless --yes), then write block by block, each after
                                 its backup (DIR/YYYYMMDD_HHMMSS_{name}, UTC, never
                                 overwritten), verified; stops at the first failure.
                                 --set and a CSV row (header: field ids, optionally
                                 "serial"; separated by commas or semicolons; --serial
                                 picks the row of the device's serial number, and a row
                                 picked by --row that names a serial is for that device
                                 only; an empty cell keeps the file's value) replace
                                 the file's values for this device.
                                 --record: once everything is written, the device is
                                 read again and the as-found/as-left record saved
                                 (HTML, as the page saves it; never over an
                                 existing file). Last line: one JSON summary
  restore BACKUP --port PORT (--backup-dir DIR | --no-backup) [--block BLOCK] [--yes]
        [--lang de|en]
                                 write a backup (as write and apply store them, named
                                 {device}_{block}_..., with or without the time in
                                 front; --block for a renamed file) back onto the
                                 device: read it, refuse a backup of another device
                                 type, block or variant, of another length or with a
                                 wrong checksum, show the changes, ask once (unless
                                 --yes), back up the current content into DIR, write,
                                 verify. The one write allowed over a damaged
                                 configuration. Last line: one JSON summary
  report (FILE | --port PORT [--device ID]) [--lang de|en] [--out FILE]
                                 the configuration report of a saved configuration
                                 or of the device on PORT: one self-contained HTML
                                 file that prints on A4 (to OUT, never over an
                                 existing file; else to standard output)
  diff FILE --port PORT | diff FILE1 FILE2 [--lang de|en] [--json]
       [--set FIELD=VALUE... [--block BLOCK]] [--values FILE.csv (--row N | --serial SERIAL)] [--raw]
                                 the parameters whose values differ between the device
                                 (or FILE1) and FILE (FILE2) with the values given for
                                 this device as apply takes them, in display units: a
                                 table, or JSON; exit 3 when something differs
  sim CAPTURE [--pace] [--late-ms MS] [--drop-after-writes N] [--serial N] [--tag T]
                                 serve the device of a capture text on a
                                 pseudo-terminal; prints its path, runs until
                                 interrupted; --pace answers at line speed;
                                 --late-ms answers each request MS ms late the
                                 first time, at once when repeated;
                                 --drop-after-writes cuts the line once after N
                                 write telegrams, until it is opened again (an
                                 adapter pulled mid-write: the device keeps what
                                 it took); --serial and --tag serve it as another
                                 device of its type (structure CRCs made right).
                                 Linux only: Windows has no pseudo-terminals
  help                           print this text
  --version                      print the program's name, version and build

  VALUE (--set, value sheets) as the tables show it: display units, in the
  language of --lang (aOutHi=120.5, or 120,5 with --lang de; no digit
  grouping), optionally followed by the field's unit ("120 °C"); options by
  value name or label, states as yes/no (ja/nein), true/false or 1/0. With
  --raw, as the description file stores it (aOutHi=1205: tenths). A value
  outside the field's limits or the range its set-up makes plausible (a
  sensor's standard range) is refused before anything is written.
  Configuration files always hold the description file's units.

  --trace FILE                   (identify, read, live, plan, write, apply, diff, restore) write the trace log
                                 of every flow of the command to FILE
  --steps FILE                   (identify, read, live, plan, write, apply, diff, restore) write every step
                                 the flows asked for and how long it took to FILE,
                                 one JSON object a line, no telegram content; each
                                 flow ends with {"done":true,"ms":...} (and "code"
                                 when it failed)
  --support FILE                 (every command with --port) when the device
                                 operation fails, save the support file: the
                                 problem, the trace (secrets masked) and step
                                 records of the latest flows, the device's identity
                                 as far as known, version, build and platform
                                 (JSON; never over an existing file)

exit status: 0 success (diff: nothing differs), 1 bad usage or input, 2 the
device operation failed ("{code}: {message}" on standard error), 3 (diff) the
configurations differ, 4 (write, apply) not confirmed: nothing written, 130
(write, apply) stopped by SIGINT, SIGTERM or SIGHUP after the block being
written, which a signal never cuts off
)";
}

}  // namespace qelva::cli
