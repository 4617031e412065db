/*
 * Checks parse_args against whole expected Invocation values, so a field set when it should not
 * be, or left unset, fails the comparison. It also checks the exact text of each refusal. The
 * cases show options written as '--name value' or '--name=value', placed before or after
 * positional arguments, and '--' ending option parsing. The refusal tables need a failure with
 * exactly the given message, so rewording a message in the parser means updating it here.
 */
#include "cli/args.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qelva::cli {
namespace {

// Takes the arguments by value so each case can pass a braced list of literals directly.
std::expected<Invocation, std::string> parse(std::vector<std::string_view> args) { return parse_args(args); }

TEST(ParseArgs, ReadsEveryCommandWithItsOptions) {
    Invocation read;
    read.command = Command::read;
    read.device = "ve3114";
    read.port = "/dev/ttyUSB0";
    read.secrets = true;
    read.trace = "t.log";
    read.steps = "s.jsonl";
    // Both option spellings appear in one command line, and flags such as --secrets take no value.
    EXPECT_EQ(parse({"read", "--port", "/dev/ttyUSB0", "--device=ve3114", "--secrets", "--trace", "t.log", "--steps",
                     "s.jsonl"}),
              read);

    Invocation live;
    live.command = Command::live;
    live.device = "rozOviz";
    live.port = "COM3";
    live.count = 5;
    live.interval_ms = 250;
    live.csv = true;
    // --count and --interval-ms are read as numbers, and the --csv flag may stand before --port.
    EXPECT_EQ(parse({"live", "--device", "rozOviz", "--csv", "--port=COM3", "--count", "5", "--interval-ms", "250"}),
              live);

    Invocation factory;
    factory.command = Command::factory_config;
    factory.device = "ra9202";
    factory.variant = "b2b";
    // factory-config takes its device and variant as positional arguments, not as options.
    EXPECT_EQ(parse({"factory-config", "ra9202", "b2b"}), factory);

    Invocation sim;
    sim.command = Command::sim;
    sim.file = "cap.txt";
    // --pace is a flag and may come before sim's capture file.
    sim.pace = true;
    EXPECT_EQ(parse({"sim", "--pace", "cap.txt"}), sim);

    Invocation check;
    check.command = Command::check_description;
    // After '--' an argument starting with a dash is taken as the file, not as an unknown option.
    check.file = "-dash.json";
    EXPECT_EQ(parse({"check-description", "--", "-dash.json"}), check);

    Invocation fields;
    fields.command = Command::fields;
    fields.device = "ra9202";
    fields.variant = "b2b";
    fields.lang = "de";
    fields.json = true;
    // fields takes its device and variant positionally, with --lang and --json after them.
    EXPECT_EQ(parse({"fields", "ra9202", "b2b", "--lang", "de", "--json"}), fields);

    EXPECT_EQ(parse({"--version"})->command, Command::version);
    EXPECT_EQ(parse({"identify", "--port", "p"})->device, "");
    EXPECT_EQ(parse({"live", "--port", "p"})->device, "");  // identified among every built-in device
    // Without --count the field stays empty; the parser supplies no default.
    EXPECT_EQ(parse({"live", "--port", "p", "--device", "d"})->count, std::nullopt);
    // --help after any command turns the invocation into the help command.
    EXPECT_EQ(parse({"ports", "--help"})->command, Command::help);
}

TEST(ParseArgs, ReadsPlanAndWriteWithTheirValuesInOrder) {
    Invocation write;
    write.command = Command::write;
    write.port = "COM3";
    write.device = "ra9202";
    write.block = "config";
    // Each --set splits at its first '=': 'tagCh1=A=B' keeps 'A=B' as the value and 'contrast='
    // gives an empty one. The sets keep the order given.
    write.sets = {{"tagCh1", "A=B"}, {"contrast", ""}};
    write.backup = "old.bin";
    write.yes = true;
    EXPECT_EQ(parse({"write", "--port", "COM3", "--device", "ra9202", "--block", "config", "--set", "tagCh1=A=B",
                     "--set=contrast=", "--backup", "old.bin", "--yes"}),
              write);

    auto plan = parse({"plan", "--port", "p", "--device", "ve3114", "--block", "config", "--set", "contrast=4"});
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->command, Command::plan);
    // plan accepts --set without any backup choice, which write refuses.
    EXPECT_EQ(plan->sets.size(), 1u);
}

TEST(ParseArgs, RefusesWritesThatDoNotSayEnough) {
    auto error = [](std::vector<std::string_view> args) {
        auto inv = parse(args);
        // A parse that wrongly succeeds yields 'parsed', so the failure message shows it instead
        // of reading error() from a value.
        return inv ? std::string("parsed") : inv.error();
    };
    // A write that is complete except for its --set and its backup choice; with() appends the part
    // under test.
    const std::vector<std::string_view> base{"write", "--port", "p", "--device", "ve3114", "--block", "config"};
    auto with = [&](std::vector<std::string_view> more) {
        auto args = base;
        args.insert(args.end(), more.begin(), more.end());
        return error(args);
    };
    // With a --set but no backup choice, the backup message is the one given.
    EXPECT_EQ(with({"--set", "contrast=4"}), "write needs --backup FILE or --no-backup");
    EXPECT_EQ(with({"--set", "contrast=4", "--backup", "f", "--no-backup"}),
              "--backup and --no-backup exclude each other");
    EXPECT_EQ(with({"--no-backup"}), "write needs at least one --set FIELD=VALUE");
    // An argument without '=', or with nothing before it, is refused and quoted as given.
    EXPECT_EQ(with({"--set", "contrast", "--no-backup"}), "--set needs FIELD=VALUE, not 'contrast'");
    EXPECT_EQ(with({"--set", "=4", "--no-backup"}), "--set needs FIELD=VALUE, not '=4'");
    // Setting one field twice is refused even with different values, and the message names the
    // field.
    EXPECT_EQ(with({"--set", "a=1", "--set", "a=2", "--no-backup"}), "--set a given twice");
    // plan requires --device and --block just as write does.
    EXPECT_EQ(error({"plan", "--port", "p", "--device", "ve3114", "--set", "a=1"}), "plan needs --block BLOCK");
    EXPECT_EQ(error({"plan", "--port", "p", "--block", "config", "--set", "a=1"}), "plan needs --device ID");
}

TEST(ParseArgs, ReadsApplyAndDiff) {
    Invocation apply;
    apply.command = Command::apply;
    apply.file = "line.json";
    apply.port = "COM3";
    apply.backup_dir = "backups";
    apply.yes = true;
    apply.lang = "de";
    apply.sets = {{"tagText", "FT-1"}};
    apply.block = "config";
    apply.values = "v.csv";
    apply.serial = "230314117";
    // apply takes its file first and options after it; --serial stays text rather than a number.
    EXPECT_EQ(parse({"apply", "line.json", "--port", "COM3", "--backup-dir", "backups", "--yes", "--lang", "de", "--set",
                     "tagText=FT-1", "--block", "config", "--values", "v.csv", "--serial", "230314117"}),
              apply);
    // --row is read as a number, here with --no-backup instead of --backup-dir.
    EXPECT_EQ(parse({"apply", "l.json", "--port", "p", "--no-backup", "--values", "v.csv", "--row", "3"})->row, 3u);

    Invocation restore;
    restore.command = Command::restore;
    restore.file = "bk.bin";
    restore.port = "COM3";
    restore.backup_dir = "backups";
    restore.block = "config";
    restore.yes = true;
    restore.lang = "de";
    EXPECT_EQ(parse({"restore", "bk.bin", "--port", "COM3", "--backup-dir", "backups", "--block", "config", "--yes",
                     "--lang", "de"}),
              restore);
    // --drop-after-writes accepts 1 to 4294967295, so 0 is refused below.
    EXPECT_EQ(parse({"sim", "c.txt", "--drop-after-writes", "1"})->drop_after_writes, 1u);

    Invocation two;
    two.command = Command::diff;
    two.file = "a.json";
    two.other_file = "b.json";
    two.json = true;
    EXPECT_EQ(parse({"diff", "a.json", "b.json", "--json"}), two);
    // With one file and --port, diff leaves other_file empty.
    EXPECT_EQ(parse({"diff", "a.json", "--port", "p"})->other_file, std::nullopt);
    // diff takes the values given for one device as apply does; --raw says they are in the file's units
    Invocation checked;
    checked.command = Command::diff;
    checked.file = "line.json";
    checked.port = "p";
    checked.raw = true;
    checked.sets = {{"aOutHi", "1205"}};
    checked.values = "v.csv";
    checked.row = 2;
    EXPECT_EQ(parse({"diff", "line.json", "--port", "p", "--raw", "--set", "aOutHi=1205", "--values", "v.csv", "--row", "2"}),
              checked);
    // sim accepts --serial and --tag as well as its capture file.
    EXPECT_EQ(parse({"sim", "c.txt", "--serial", "230314201", "--tag", "TT-1"})->tag, "TT-1");

    // Each row pairs a command line with the one message it must produce. The rows show that
    // --values needs exactly one of --row or --serial, that --block and --raw need --set or
    // --values, and that diff takes either --port or a second file, never both.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> refused{
        {{"apply", "l.json", "--no-backup"}, "apply needs --port PORT"},
        {{"restore", "bk.bin", "--no-backup"}, "restore needs --port PORT"},
        {{"restore", "--port", "p", "--no-backup"}, "restore needs BACKUP"},
        {{"restore", "bk.bin", "--port", "p"}, "restore needs --backup-dir DIR or --no-backup"},
        {{"restore", "bk.bin", "--port", "p", "--no-backup", "--backup-dir", "d"},
         "--backup-dir and --no-backup exclude each other"},
        {{"sim", "c.txt", "--drop-after-writes", "0"}, "--drop-after-writes needs a whole number from 1 to 4294967295, not '0'"},
        {{"apply", "--port", "p", "--no-backup"}, "apply needs FILE"},
        {{"apply", "l.json", "--port", "p"}, "apply needs --backup-dir DIR or --no-backup"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--backup-dir", "d"}, "--backup-dir and --no-backup exclude each other"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--values", "v.csv"}, "--values needs either --row N or --serial SERIAL"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--values", "v.csv", "--row", "1", "--serial", "s"},
         "--values needs either --row N or --serial SERIAL"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--row", "1"}, "--row and --serial need --values FILE.csv"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--values", "v.csv", "--row", "0"},
         "--row needs a whole number from 1 to 4294967295, not '0'"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--block", "config"}, "--block names the block of --set or --values fields"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--lang", "fr"}, "--lang needs de or en, not 'fr'"},
        {{"diff", "l.json", "--port", "p", "--values", "v.csv"}, "--values needs either --row N or --serial SERIAL"},
        {{"apply", "l.json", "--port", "p", "--no-backup", "--raw"}, "--raw is for --set or --values"},
        {{"diff", "a.json"}, "diff FILE needs --port PORT or a second FILE"},
        {{"diff", "a.json", "b.json", "--port", "p"}, "diff FILE1 FILE2 compares two files: no --port"},
        {{"diff", "a.json", "b.json", "--steps", "s"}, "--trace and --steps need --port"},
        {{"diff", "a", "b", "c"}, "unexpected argument 'c' for diff"},
    };
    // ASSERT stops a case before error() would be read from a successful parse, and the streamed
    // text names the case.
    for (const auto& [args, error] : refused) {
        auto parsed = parse(args);
        ASSERT_FALSE(parsed.has_value()) << error;
        EXPECT_EQ(parsed.error(), error);
    }
}

TEST(ParseArgs, ReadsReportOfAFileOrAPortAndSupportFiles) {
    Invocation of_file;
    of_file.command = Command::report;
    of_file.file = "saved.json";
    of_file.lang = "de";
    of_file.out = "r.html";
    // A report of a saved file takes --lang and --out but no port.
    EXPECT_EQ(parse({"report", "saved.json", "--lang", "de", "--out", "r.html"}), of_file);

    Invocation of_port;
    of_port.command = Command::report;
    of_port.port = "COM3";
    of_port.device = "ve3114";
    of_port.support = "s.json";
    // With --port instead of a file, report accepts --device and --support; read accepts --support
    // too.
    EXPECT_EQ(parse({"report", "--port", "COM3", "--device", "ve3114", "--support", "s.json"}), of_port);
    EXPECT_EQ(parse({"read", "--port", "p", "--support", "s.json"})->support, "s.json");
    EXPECT_EQ(parse({"live", "--port", "p", "--device", "d", "--csv", "--lang", "de"})->lang, "de");

    // A file and --port together are refused with the same message as neither. --out rejects an
    // empty value as --port does, and sim has no --support.
    const std::vector<std::pair<std::vector<std::string_view>, std::string>> refused{
        {{"report"}, "report needs FILE or --port PORT"},
        {{"report", "saved.json", "--port", "p"}, "report needs FILE or --port PORT"},
        {{"report", "saved.json", "--support", "s.json"}, "--device, --trace, --steps and --support need --port"},
        {{"report", "saved.json", "--out", ""}, "--out needs a value"},
        {{"sim", "c.txt", "--support", "s.json"}, "unknown option '--support' for sim"},
    };
    for (const auto& [args, error] : refused) {
        auto parsed = parse(args);
        ASSERT_FALSE(parsed.has_value()) << error;
        EXPECT_EQ(parsed.error(), error);
    }
}

TEST(ParseArgs, RefusesBadUsageWithAClearReason) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    // Each case is one refusal. A missing value and an empty value both give '--port needs a
    // value'. Numbers outside the allowed range, with a sign or with a suffix such as '1s', are
    // refused with the text quoted. Even --version and ports refuse extra arguments.
    const std::vector<Case> cases{
        {{}, "no command given"},
        {{"flash"}, "unknown command 'flash'"},
        {{"read"}, "read needs --port PORT"},
        {{"read", "--port"}, "--port needs a value"},
        {{"read", "--port", ""}, "--port needs a value"},
        {{"read", "--port", "p", "--csv"}, "unknown option '--csv' for read"},
        {{"identify", "--port", "p", "--secrets"}, "unknown option '--secrets' for identify"},
        {{"read", "--port", "p", "--secrets=yes"}, "--secrets takes no value"},
        {{"live", "--port", "p", "--device", "d", "--count", "0"},
         "--count needs a whole number from 1 to 18446744073709551615, not '0'"},
        {{"live", "--port", "p", "--device", "d", "--interval-ms", "-5"},
         "--interval-ms needs a whole number from 0 to 86400000, not '-5'"},
        {{"live", "--port", "p", "--device", "d", "--interval-ms", "1s"},
         "--interval-ms needs a whole number from 0 to 86400000, not '1s'"},
        {{"description"}, "description needs DEVICE"},
        {{"fields"}, "fields needs DEVICE"},
        {{"fields", "a", "b", "c"}, "unexpected argument 'c' for fields"},
        {{"--version", "extra"}, "unexpected argument 'extra' for --version"},
        {{"factory-config", "a", "b", "c"}, "unexpected argument 'c' for factory-config"},
        {{"check-description"}, "check-description needs FILE"},
        {{"sim"}, "sim needs CAPTURE"},
        {{"ports", "extra"}, "unexpected argument 'extra' for ports"},
    };
    for (const auto& c : cases) {
        auto parsed = parse(c.args);
        ASSERT_FALSE(parsed.has_value()) << c.error;
        EXPECT_EQ(parsed.error(), c.error);
    }
}

}  // namespace
}  // namespace qelva::cli
