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
        if (!port.usb) EXPECT_FALSE(port.serial_number || port.product) << port.name;
    }
}

}  // namespace
}  // namespace qelva::serial
