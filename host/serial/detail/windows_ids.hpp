#pragma once
// Pure readings of the names Windows gives serial ports and devices, kept
// apart from the system calls so that they are tested on every system.
#include <optional>
#include <string>
#include <string_view>

#include "host/serial/port_info.hpp"

namespace qelva::serial::detail {

// The number of a COM port named "COM5" or "\\.\COM5" (letters in any case);
// nothing for any other name.
std::optional<unsigned> com_port_number(std::string_view name);

// The path CreateFile opens for a COM port name: "\\.\COM12" for "COM12" or
// "\\.\COM12" (ports above COM9 are reachable only this way); nothing for a
// name that is no COM port.
std::optional<std::string> com_device_path(std::string_view name);

// What the configuration manager's instance id of a USB device says:
// "USB\VID_0403&PID_6001\A50285BI" is vendor 0403, product 6001 with serial
// number A50285BI. One interface of a composite device ("...&MI_00\...")
// is not the device. A device without a serial number gets an instance part
// made up by Windows, which holds '&' ("6&2f1a3b&0&1"): no serial number then.
struct UsbInstance {
    UsbIds ids;
    std::optional<std::string> serial_number;
    friend bool operator==(const UsbInstance&, const UsbInstance&) = default;
};
std::optional<UsbInstance> parse_usb_instance_id(std::string_view instance_id);

}  // namespace qelva::serial::detail
