// What the Windows port does without a device: refusals that need no COM
// port (the run against a simulator on a COM port is scripts/test.d/70-windows.sh).
#include <gtest/gtest.h>

#include "host/serial/enumerate.hpp"
#include "host/serial/port.hpp"

namespace qelva::serial {
namespace {

TEST(WindowsOpenPort, RefusesNamesThatAreNoComPortAndPortsThatDoNotExist) {
    auto not_com = open_port("NUL", OpenSettings{});
    ASSERT_FALSE(not_com);
    EXPECT_EQ(not_com.error().kind, ErrorKind::caller);

    auto no_baud = open_port("COM1", OpenSettings{.baud = 0});
    ASSERT_FALSE(no_baud);
    EXPECT_EQ(no_baud.error().kind, ErrorKind::caller);

    auto missing = open_port("COM231", OpenSettings{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::system);
    EXPECT_EQ(missing.error().message, "COM231: no such port");
}

TEST(WindowsSystemErrors, CarryTheSystemsOwnTextWithoutItsLineBreak) {
    const Error error = system_error(5);  // ERROR_ACCESS_DENIED
    EXPECT_EQ(error.code, 5);
    EXPECT_FALSE(error.message.empty());
    EXPECT_EQ(error.message.find('\n'), std::string::npos);
    EXPECT_NE(error.message, "error 5");
}

TEST(WindowsEnumeration, ListsWithoutFailingAndFindsNoPortByAnUnknownName) {
    // Under Wine the configuration manager knows no COM port; on Windows the
    // list holds the machine's ports. Either way the calls succeed.
    auto ports = enumerate_system_ports();
    ASSERT_TRUE(ports) << ports.error().message;
    for (const EnumeratedPort& port : *ports) EXPECT_TRUE(port.name.starts_with("COM")) << port.name;
    auto none = find_system_port("COM231");
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(*none, std::nullopt);
}

}  // namespace
}  // namespace qelva::serial
