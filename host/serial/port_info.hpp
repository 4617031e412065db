#pragma once
// What the host tells the page about one serial port, and how the UPL410
// programming adapter is recognised among the ports. Recognition is a pure
// function of the facts the enumeration delivers, so every platform shares it
// and a table of cases tests it without hardware.
#include <cstdint>
#include <optional>
#include <string>

namespace qelva::serial {

struct UsbIds {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    friend bool operator==(const UsbIds&, const UsbIds&) = default;
};

// The adapter's USB serial converter chip.
inline constexpr UsbIds upl410_usb_ids{0x0403, 0x6001};

// One port as the system's enumeration reports it.
struct EnumeratedPort {
    std::string name;
    std::optional<UsbIds> usb;  // nullopt: not a USB port
    std::optional<std::string> serial_number;
    std::optional<std::string> product;       // the enumeration's product text
    std::optional<std::string> manufacturer;  // delivered, never passed on
    // The product text the USB device itself reports on the bus (the product
    // string of its device descriptor), looked up only for a USB port with a
    // serial number; nullopt when that lookup was not made or failed.
    std::optional<std::string> bus_product;
};

// One port as `ports` lists it.
struct PortInfo {
    std::string name;
    std::optional<UsbIds> usb;
    std::optional<std::string> serial_number;
    std::optional<std::string> product;
    bool upl410 = false;
    friend bool operator==(const PortInfo&, const PortInfo&) = default;
};

// Four upper-case hex digits each, joined by a colon: "0403:6001".
std::string format_usb_ids(UsbIds ids);

// True for the adapter's USB ids with a product text containing "UPL410"
// (case-sensitive).
bool is_upl410(const std::optional<UsbIds>& usb, const std::optional<std::string>& product);

// Non-USB ports lose serial number and product; a USB port with a serial
// number takes the bus-reported product text when the lookup found one;
// then the adapter is recognised.
PortInfo recognise_port(const EnumeratedPort& port);

}  // namespace qelva::serial
