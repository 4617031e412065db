#include "host/serial/enumerate.hpp"

#include <gtest/gtest.h>

namespace qelva::serial {
namespace {

TEST(EnumerateSystemPorts, ListsDevicesButNoVirtualTerminals) {
    // Consoles and pseudo-terminals are ttys too, but no device stands behind
    // them; every machine has some, so a list without them shows the filter.
    auto ports = enumerate_system_ports();
    ASSERT_TRUE(ports) << ports.error().message;
    for (const EnumeratedPort& port : *ports) {
        EXPECT_EQ(port.name.rfind("/dev/", 0), 0u) << port.name;
        for (const char* virtual_tty : {"/dev/tty", "/dev/tty0", "/dev/tty1", "/dev/console", "/dev/ptmx"}) {
            EXPECT_NE(port.name, virtual_tty);
        }
        EXPECT_NE(port.name.rfind("/dev/pts/", 0), 0u) << port.name;
        if (!port.usb) {
            EXPECT_FALSE(port.serial_number || port.product) << port.name;
        }
    }
}

// The check link_open makes looks at one device, and must agree with the
// whole listing: every listed port is found, a terminal without a device
// behind it or a link to a port under another name is not.
TEST(EnumerateSystemPorts, TheOnePortLookupAgreesWithTheListing) {
    auto ports = list_ports(VirtualAdapters::leave_out);
    ASSERT_TRUE(ports) << ports.error().message;
    for (const PortInfo& port : *ports) {
        auto listed = is_listed_port(port.name, VirtualAdapters::leave_out);
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_TRUE(*listed) << port.name;
    }
    for (const char* name : {"/dev/null", "/dev/tty", "/dev/ptmx", "/dev/qelva-no-such-port", "", "relative"}) {
        auto listed = is_listed_port(name, VirtualAdapters::include);
        ASSERT_TRUE(listed) << listed.error().message;
        EXPECT_FALSE(*listed) << name;
    }
}

}  // namespace
}  // namespace qelva::serial
