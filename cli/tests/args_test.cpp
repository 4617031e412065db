#include "cli/args.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace qelva::cli {
namespace {

std::expected<Invocation, std::string> parse(std::vector<std::string_view> args) { return parse_args(args); }

TEST(ParseArgs, ReadsEveryCommandWithItsOptions) {
    Invocation read;
    read.command = Command::read;
    read.device = "ve3114";
    read.port = "/dev/ttyUSB0";
    read.secrets = true;
    read.trace = "t.log";
    EXPECT_EQ(parse({"read", "--port", "/dev/ttyUSB0", "--device=ve3114", "--secrets", "--trace", "t.log"}), read);

    Invocation live;
    live.command = Command::live;
    live.device = "rozOviz";
    live.port = "COM3";
    live.count = 5;
    live.interval_ms = 250;
    live.csv = true;
    EXPECT_EQ(parse({"live", "--device", "rozOviz", "--csv", "--port=COM3", "--count", "5", "--interval-ms", "250"}),
              live);

    Invocation factory;
    factory.command = Command::factory_config;
    factory.device = "ra9202";
    factory.variant = "b2b";
    EXPECT_EQ(parse({"factory-config", "ra9202", "b2b"}), factory);

    Invocation sim;
    sim.command = Command::sim;
    sim.file = "cap.txt";
    sim.pace = true;
    EXPECT_EQ(parse({"sim", "--pace", "cap.txt"}), sim);

    Invocation check;
    check.command = Command::check_description;
    check.file = "-dash.json";
    EXPECT_EQ(parse({"check-description", "--", "-dash.json"}), check);

    EXPECT_EQ(parse({"identify", "--port", "p"})->device, "");
    EXPECT_EQ(parse({"live", "--port", "p", "--device", "d"})->count, std::nullopt);
    EXPECT_EQ(parse({"ports", "--help"})->command, Command::help);
}

TEST(ParseArgs, RefusesBadUsageWithAClearReason) {
    struct Case {
        std::vector<std::string_view> args;
        std::string error;
    };
    const std::vector<Case> cases{
        {{}, "no command given"},
        {{"flash"}, "unknown command 'flash'"},
        {{"read"}, "read needs --port PORT"},
        {{"read", "--port"}, "--port needs a value"},
        {{"read", "--port", ""}, "--port needs a value"},
        {{"read", "--port", "p", "--csv"}, "unknown option '--csv' for read"},
        {{"identify", "--port", "p", "--secrets"}, "unknown option '--secrets' for identify"},
        {{"read", "--port", "p", "--secrets=yes"}, "--secrets takes no value"},
        {{"live", "--port", "p"}, "live needs --device ID"},
        {{"live", "--port", "p", "--device", "d", "--count", "0"},
         "--count needs a whole number from 1 to 18446744073709551615, not '0'"},
        {{"live", "--port", "p", "--device", "d", "--interval-ms", "-5"},
         "--interval-ms needs a whole number from 0 to 86400000, not '-5'"},
        {{"live", "--port", "p", "--device", "d", "--interval-ms", "1s"},
         "--interval-ms needs a whole number from 0 to 86400000, not '1s'"},
        {{"description"}, "description needs DEVICE"},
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
