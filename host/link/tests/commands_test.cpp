/*
 * Tests the JSON command layer over real pseudo-terminals. Malformed arguments must be refused
 * with their exact texts while an already open link stays untouched, and port_info_json must give
 * every key, with null for what is unknown. A fixture points XDG_RUNTIME_DIR at a fresh temporary
 * directory and restores it afterwards. Inside that directory, adapter registrations made by the
 * tests, live or stale, decide what `ports` lists and which names `link_open` accepts under each
 * PortAccess.
 */
#include "host/link/commands.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/serial/pty.hpp"
#include "host/serial/virtual_adapters.hpp"

namespace qelva::host {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The link is opened first, so the final check can show that no refused command closed or replaced
// it.
TEST(LinkCommands, RefuseMalformedArgumentsWithoutTouchingTheLink) {
    auto pty = serial::open_pseudo_terminal();
    ASSERT_TRUE(pty);
    PortLink link;
    CommandTable commands;
    add_link_commands(commands, link);
    ASSERT_TRUE(link.open(pty->slave_path, 9600, false, false));

    const json good_open = {{"name", pty->slave_path}, {"baud", 9600}, {"rts", false}, {"dtr", false}};
    // Builds a copy of the good open arguments with one key replaced, or with that key removed
    // when the value is the discarded marker.
    const auto with = [&](const char* key, json value) {
        json args = good_open;
        if (value.is_discarded()) args.erase(key); else args[key] = std::move(value);
        return args;
    };
    // A discarded value serves as the marker for "leave the key out", because null would still be
    // a present value.
    const json missing(json::value_t::discarded);
    // The cases cover each helper's failures: a missing key, a wrong JSON type, a negative number,
    // one past 4294967295, a fraction, and elements outside 0 to 255.
    const struct {
        const char* command;
        json args;
        const char* error;
    } cases[] = {
        {"link_open", with("name", missing), "missing argument 'name'"},
        {"link_open", with("name", 3), "argument 'name' must be a string"},
        {"link_open", with("baud", -1), "argument 'baud' must be an unsigned 32-bit integer"},
        {"link_open", with("baud", 4294967296ULL), "argument 'baud' must be an unsigned 32-bit integer"},
        {"link_open", with("baud", 9600.5), "argument 'baud' must be an unsigned 32-bit integer"},
        {"link_open", with("baud", "9600"), "argument 'baud' must be an unsigned 32-bit integer"},
        {"link_open", with("rts", 1), "argument 'rts' must be a boolean"},
        {"link_open", with("dtr", missing), "missing argument 'dtr'"},
        {"link_send", json::object(), "missing argument 'bytes'"},
        {"link_send", {{"bytes", {1, 256}}}, "argument 'bytes' must be an array of integers 0 to 255"},
        {"link_send", {{"bytes", {-1}}}, "argument 'bytes' must be an array of integers 0 to 255"},
        {"link_send", {{"bytes", {1.5}}}, "argument 'bytes' must be an array of integers 0 to 255"},
        {"link_send", {{"bytes", "AA"}}, "argument 'bytes' must be an array of integers 0 to 255"},
        {"link_receive", {{"waitMs", -5}}, "argument 'waitMs' must be an unsigned 32-bit integer"},
        {"link_receive", json::object(), "missing argument 'waitMs'"},
    };
    // Each case runs through the table by name, as a caller of the command interface would.
    for (const auto& c : cases) {
        auto result = commands.run(c.command, c.args);
        ASSERT_FALSE(result) << c.command << " " << c.args.dump();
        EXPECT_EQ(result.error(), c.error) << c.command << " " << c.args.dump();
    }
    // The link is still open at the same path, so no refused call reached link.open or link.close.
    EXPECT_EQ(link.open_port_name(), pty->slave_path);

    // The largest values are accepted.
    EXPECT_TRUE(commands.run("link_receive", {{"waitMs", 4294967295ULL}}) .has_value());
    // The receive above is capped at 1000 ms by PortLink::receive; here 0 and 255, the ends of the
    // byte range, are written, and the empty array on the next line writes nothing and still
    // succeeds.
    EXPECT_TRUE(commands.run("link_send", {{"bytes", json::array({0, 255})}}).has_value());
    EXPECT_TRUE(commands.run("link_send", {{"bytes", json::array()}}).has_value());
}

TEST(PortInfoJson, HasEveryKeyWithNullForWhatIsUnknown) {
    // The USB ids are expected as text, 0x0403 and 0x6001 becoming "0403:6001".
    EXPECT_EQ(port_info_json({"/dev/ttyUSB0", serial::UsbIds{0x0403, 0x6001}, "A1", "UPL410", true}),
              json::parse(R"({"name":"/dev/ttyUSB0","usb":"0403:6001","serialNumber":"A1",
                              "product":"UPL410","upl410":true})"));
    // Unknown values appear as keys holding null, not as missing keys.
    EXPECT_EQ(port_info_json({"/dev/ttyS0", std::nullopt, std::nullopt, std::nullopt, false}),
              json::parse(R"({"name":"/dev/ttyS0","usb":null,"serialNumber":null,"product":null,"upl410":false})"));
}

// Each test gets its own runtime directory, so the registration files it writes are removed with
// that directory in TearDown.
class PortsWithVirtualAdapters : public ::testing::Test {
protected:
    void SetUp() override {
        // The previous value is saved so TearDown can put it back, or unset the variable when it
        // was not set.
        const char* saved = std::getenv("XDG_RUNTIME_DIR");
        if (saved) saved_ = saved;
        // mkdtemp replaces the X's in place, so `pattern` then holds the created directory's path.
        char pattern[] = "/tmp/qelva-runtime-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    }
    void TearDown() override {
        if (saved_) ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(runtime_);
    }

    // Keeps only entries with no USB ids and upl410 true, the shape the simulator entry takes in
    // the expectation below; if the listing fails, the failure is recorded and an empty array is
    // returned.
    json virtual_ports(const CommandTable& commands) {
        auto ports = commands.run("ports", json::object());
        EXPECT_TRUE(ports) << (ports ? "" : ports.error());
        json found = json::array();
        if (!ports) return found;
        for (const json& port : *ports) {
            if (port["usb"].is_null() && port["upl410"] == true) found.push_back(port);
        }
        return found;
    }

    std::optional<std::string> saved_;
    fs::path runtime_;
};

TEST_F(PortsWithVirtualAdapters, ListsALiveAdapterAndDropsAStaleOne) {
    PortLink link;
    CommandTable commands;
    add_link_commands(commands, link, {.virtual_adapters = serial::VirtualAdapters::include});
    auto pty = serial::open_pseudo_terminal();
    ASSERT_TRUE(pty);
    // The listed entry built from this registration shows product "simulated ve3114" and serial
    // number "SIM1".
    auto live = serial::register_adapter({"ve3114", pty->slave_path, "SIM1", 0});
    ASSERT_TRUE(live) << live.error().message;

    // An adapter whose simulator died without unregistering.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // This file is written by hand with that pid, so it looks like a registration whose simulator
    // is gone; only SIM1 is expected in the listing.
    std::ofstream(serial::adapter_directory() / "1-1.json")
        << json{{"name", "dead"}, {"path", pty->slave_path}, {"pid", child}, {"serialNumber", "SIM0"}}.dump();

    EXPECT_EQ(virtual_ports(commands), json::array({{{"name", pty->slave_path},
                                                     {"usb", nullptr},
                                                     {"serialNumber", "SIM1"},
                                                     {"product", "simulated ve3114"},
                                                     {"upl410", true}}}));
    // After unregistering, the live adapter is dropped from the listing as well.
    live->unregister();
    EXPECT_EQ(virtual_ports(commands), json::array());
}

// link_open reaches what `ports` lists at that moment and nothing else: not a
// terminal of the user's, not a simulator the program was not started for,
// not an adapter that went away.
TEST_F(PortsWithVirtualAdapters, OpenReachesOnlyAListedPort) {
    auto registered_pty = serial::open_pseudo_terminal();
    auto other_terminal = serial::open_pseudo_terminal();
    ASSERT_TRUE(registered_pty && other_terminal);
    auto registration = serial::register_adapter({"ve3114", registered_pty->slave_path, "SIM1", 0});
    ASSERT_TRUE(registration) << registration.error().message;
    const std::string simulator = registered_pty->slave_path;
    const std::string terminal = other_terminal->slave_path;

    using serial::VirtualAdapters;
    // Each case names the access rule, the port to open, whether to end the registration first,
    // and the expected error (none means the open succeeds).
    const struct {
        const char* name;
        PortAccess access;
        std::string port;
        bool unregister_first;
        std::optional<std::string> error;
    } cases[] = {
        {"a terminal of the user", {}, terminal, false, not_listed_port_text},
        {"a terminal, simulators listed", {.virtual_adapters = VirtualAdapters::include}, terminal, false,
         not_listed_port_text},
        {"a simulator not asked for", {}, simulator, false, not_listed_port_text},
        {"a simulator asked for", {.virtual_adapters = VirtualAdapters::include}, simulator, false, std::nullopt},
        {"a symlink to a listed port", {.virtual_adapters = VirtualAdapters::include}, (runtime_ / "ttyLINK").string(),
         false, not_listed_port_text},
        {"any terminal, as the command line opens", {.listed_ports_only = false}, terminal, false, std::nullopt},
        // last: it ends the registration
        {"a simulator that stopped", {.virtual_adapters = VirtualAdapters::include}, simulator, true,
         not_listed_port_text},
    };
    // The symlink leads to the simulator's listed path, yet its own name is refused.
    fs::create_symlink(simulator, runtime_ / "ttyLINK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh link and table per case keep a port opened by one case from carrying over into
        // the next.
        PortLink link;
        CommandTable commands;
        add_link_commands(commands, link, c.access);
        // Only the last case unregisters, because the registration is never made again.
        if (c.unregister_first) registration->unregister();
        auto opened = commands.run("link_open", {{"name", c.port}, {"baud", 9600}, {"rts", true}, {"dtr", true}});
        if (c.error) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), *c.error);
            // A refused open leaves the fresh link closed.
            EXPECT_EQ(link.open_port_name(), std::nullopt);
        } else {
            ASSERT_TRUE(opened) << opened.error();
            EXPECT_EQ(link.open_port_name(), c.port);
        }
    }
}

}  // namespace
}  // namespace qelva::host
