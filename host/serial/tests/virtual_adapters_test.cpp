/*
 * Tests the per-user registry of virtual adapters against a fresh directory under /tmp. Each test
 * registers entries or writes entry files by hand, then checks what `list_virtual_adapters`
 * returns and which files remain. `TearDown` removes the whole tree. Further tests cover where
 * `adapter_directory` points and how `virtual_port_info` presents an adapter.
 */
#include "host/serial/virtual_adapters.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qelva::serial {
namespace {

namespace fs = std::filesystem;

// A pid that surely belongs to no process: a child that has been reaped.
long dead_pid() {
    // The child exits at once and `waitpid` reaps it, so its pid no longer names a running
    // process.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` replaces the X's in place, so `pattern` then holds the created name.
        char pattern[] = "/tmp/qelva-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // Only `root` exists yet; `register_adapter` creates "qelva" and "adapters" below it with
        // mode 0700.
        directory = root / "qelva" / "adapters";
    }
    void TearDown() override { fs::remove_all(root); }

    // Writes an entry file directly, bypassing the checks `register_adapter` makes.
    void write_entry(const std::string& file, const std::string& text) {
        std::ofstream(directory / file) << text;
    }

    fs::path root;
    fs::path directory;
};

TEST_F(Registry, ListsARegisteredAdapterUntilItIsUnregistered) {
    // The given pid is 0, but the listed entry carries `getpid()`, because registration writes the
    // calling process's own pid.
    auto registration = register_adapter({"ve3114 demo", "/dev/null", "SIM1", 0}, directory);
    ASSERT_TRUE(registration) << registration.error().message;
    EXPECT_EQ(registration->file().parent_path(), directory);
    EXPECT_EQ(list_virtual_adapters(directory),
              (std::vector<VirtualAdapter>{{"ve3114 demo", "/dev/null", "SIM1", ::getpid()}}));

    registration->unregister();
    EXPECT_TRUE(list_virtual_adapters(directory).empty());
    // `unregister` deletes the entry file and leaves the directory itself in place.
    EXPECT_TRUE(fs::is_empty(directory));
}

TEST_F(Registry, RemovesTheEntryWhenTheRegistrationEnds) {
    {
        auto first = register_adapter({"a", "/dev/null", "SIM1", 0}, directory);
        auto second = register_adapter({"b", "/dev/null", "SIM2", 0}, directory);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first->file(), second->file());
        EXPECT_EQ(list_virtual_adapters(directory).size(), 2u);
        // The move hands over the file path, so at scope end only `moved` and `second` remove
        // files, and the moved-from `first` removes nothing.
        AdapterRegistration moved = std::move(*first);
        EXPECT_EQ(list_virtual_adapters(directory).size(), 2u) << "moving keeps the entry";
    }
    EXPECT_TRUE(list_virtual_adapters(directory).empty());
}

TEST_F(Registry, IgnoresStaleAndMalformedEntries) {
    auto live = register_adapter({"live", "/dev/null", "SIM1", 0}, directory);
    ASSERT_TRUE(live);
    const std::string own_pid = std::to_string(::getpid());
    // Entries with a dead pid, a missing path, broken JSON, a name of the wrong type and a
    // non-JSON extension must all be skipped, leaving only "live".
    write_entry("1-dead.json", R"({"name":"dead","path":"/dev/null","pid":)" +
                                   std::to_string(dead_pid()) + R"(,"serialNumber":"S"})");
    write_entry("2-gone.json", R"({"name":"gone","path":"/dev/pts/999999","pid":)" + own_pid +
                                   R"(,"serialNumber":"S"})");
    write_entry("3-bad.json", "{not json");
    write_entry("4-typed.json", R"({"name":1,"path":"/dev/null","pid":)" + own_pid +
                                    R"(,"serialNumber":"S"})");
    write_entry("5-other.txt", "");

    const auto adapters = list_virtual_adapters(directory);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].name, "live");
}

TEST_F(Registry, RegisteringClearsEntriesOfDeadProcesses) {
    // The returned registration is a temporary destroyed at the end of this statement, which
    // removes its file again.
    ASSERT_TRUE(register_adapter({"first", "/dev/null", "SIM1", 0}, directory));  // made and removed
    write_entry("1-dead.json", R"({"name":"dead","path":"/dev/null","pid":)" +
                                   std::to_string(dead_pid()) + R"(,"serialNumber":"S"})");
    write_entry("3-bad.json", "{not json");
    auto registration = register_adapter({"new", "/dev/null", "SIM2", 0}, directory);
    ASSERT_TRUE(registration);
    EXPECT_FALSE(fs::exists(directory / "1-dead.json"));
    // "3-bad.json" cannot be parsed, so it is never found stale and stays.
    EXPECT_TRUE(fs::exists(directory / "3-bad.json")) << "only entries known to be stale go";
}

TEST_F(Registry, TrustsOnlyAPrivateDirectoryOfTheUser) {
    auto registration = register_adapter({"a", "/dev/null", "SIM1", 0}, directory);
    ASSERT_TRUE(registration);
    ::chmod(directory.c_str(), 0777);
    EXPECT_TRUE(list_virtual_adapters(directory).empty());
    auto refused = register_adapter({"b", "/dev/null", "SIM2", 0}, directory);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("not a private directory"), std::string::npos);
}

TEST_F(Registry, RefusesIncompleteAdapters) {
    // An empty name, path or serial number, or a path that is not valid UTF-8, each gives a caller
    // error.
    for (const VirtualAdapter& adapter : {VirtualAdapter{"", "/dev/null", "S", 0},
                                          VirtualAdapter{"a", "", "S", 0},
                                          VirtualAdapter{"a", "/dev/null", "", 0},
                                          VirtualAdapter{"a", "/dev/\xFF", "S", 0}}) {
        auto refused = register_adapter(adapter, directory);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::caller);
    }
}

TEST(AdapterDirectory, LivesInTheRuntimeDirectoryOrFallsBackToTmp) {
    // The variable is saved and put back at the end so later tests see the environment unchanged.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string restore = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(adapter_directory(), fs::path("/run/user/1000/qelva/adapters"));
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(adapter_directory(),
              fs::path("/tmp/qelva-" + std::to_string(::geteuid()) + "/adapters"));
    ::setenv("XDG_RUNTIME_DIR", "relative", 1);
    EXPECT_EQ(adapter_directory().parent_path().parent_path(), fs::path("/tmp"));
    if (saved) ::setenv("XDG_RUNTIME_DIR", restore.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(VirtualPortInfo, IsListedAsASimulatedUpl410UnderItsPath) {
    // The path becomes the port name, there are no USB ids, and the product text gets a "simulated
    // " prefix with the flag set.
    const PortInfo info = virtual_port_info({"ve3114", "/dev/pts/4", "SIM1", 42});
    EXPECT_EQ(info, (PortInfo{"/dev/pts/4", std::nullopt, "SIM1", "simulated ve3114", true}));
}

}  // namespace
}  // namespace qelva::serial
