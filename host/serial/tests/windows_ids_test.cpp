/*
 * Checks parsing of Windows port names and of USB device instance ids. `com_port_number` accepts
 * "COMn" or the "\\.\COMn" device path in any case, with n from 1 to 255 and no leading zero.
 * `com_device_path` rewrites such a name as an upper-case device path. `parse_usb_instance_id`
 * takes only "USB\VID_xxxx&PID_xxxx\instance" with nothing else in the middle part.
 */
#include "host/serial/detail/windows_ids.hpp"

#include <gtest/gtest.h>

namespace qelva::serial::detail {
namespace {

TEST(ComPortNames, PlainAndDevicePathSpellingsNameOnePortAndOthersNone) {
    struct Case {
        const char* name;
        std::optional<unsigned> number;
    };
    // "COM05" fails for its leading zero, "COM256" for exceeding 255, and "COM5x" for trailing
    // text.
    const Case cases[] = {
        {"COM1", 1u},          {"com12", 12u},   {"\\\\.\\COM5", 5u}, {"\\\\.\\com255", 255u},
        {"COM", std::nullopt}, {"COM0", std::nullopt}, {"COM05", std::nullopt}, {"COM256", std::nullopt},
        {"COM5x", std::nullopt}, {"LPT1", std::nullopt}, {"/dev/ttyUSB0", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(com_port_number(c.name), c.number) << c.name;
    EXPECT_EQ(com_device_path("COM12"), "\\\\.\\COM12");
    EXPECT_EQ(com_device_path("\\\\.\\com3"), "\\\\.\\COM3");
    EXPECT_EQ(com_device_path("NUL"), std::nullopt);
}

TEST(UsbInstanceIds, GiveIdsAndTheSerialNumberOnlyOfTheDeviceItself) {
    struct Case {
        const char* id;
        std::optional<UsbInstance> expected;
    };
    // An instance part containing '&' is taken as generated, so the ids are kept but the serial
    // number is empty.
    const Case cases[] = {
        {"USB\\VID_0403&PID_6001\\A50285BI", UsbInstance{{0x0403, 0x6001}, "A50285BI"}},
        {"usb\\vid_0403&pid_6001\\a50285bi", UsbInstance{{0x0403, 0x6001}, "a50285bi"}},
        // No serial number: Windows makes the instance part up.
        {"USB\\VID_1A86&PID_7523\\5&2F1A3B0&0&2", UsbInstance{{0x1A86, 0x7523}, std::nullopt}},
        // One interface of a composite device, a revision-qualified id, other buses.
        {"USB\\VID_2341&PID_0043&MI_00\\6&1234&0&0000", std::nullopt},
        {"USB\\VID_0403&PID_6001&REV_0600\\A50285BI", std::nullopt},
        {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000", std::nullopt},
        {"ACPI\\PNP0501\\1", std::nullopt},
        {"USB\\ROOT_HUB30\\4&1234&0&0", std::nullopt},
        {"USB\\VID_04G3&PID_6001\\X", std::nullopt},
        {"USB\\VID_0403&PID_6001", std::nullopt},
        {"USB\\VID_0403&PID_6001\\", std::nullopt},
    };
    // An empty instance part, a missing one or a non-hex digit in the ids all give no result.
    for (const Case& c : cases) EXPECT_EQ(parse_usb_instance_id(c.id), c.expected) << c.id;
}

}  // namespace
}  // namespace qelva::serial::detail
