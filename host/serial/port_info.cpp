/*
 * Formats USB ids and recognises the UPL410 adapter from the enumeration's facts alone.
 */
#include "host/serial/port_info.hpp"

#include <cstdio>

namespace qelva::serial {

std::string format_usb_ids(UsbIds ids) {
    // Nine characters and the terminator: two 16-bit values fit four hex digits each.
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(ids.vendor),
                  static_cast<unsigned>(ids.product));
    return text;
}

bool is_upl410(const std::optional<UsbIds>& usb, const std::optional<std::string>& product) {
    return usb == upl410_usb_ids && product.has_value() &&
           product->find("UPL410") != std::string::npos;
}

PortInfo recognise_port(const EnumeratedPort& port) {
    PortInfo info;
    info.name = port.name;
    if (!port.usb) return info;
    info.usb = port.usb;
    info.serial_number = port.serial_number;
    info.product = port.product;
    // The bus text replaces the enumeration's only when both are present, so recognition sees the
    // device's own product string.
    if (port.serial_number && port.bus_product) info.product = port.bus_product;
    info.upl410 = is_upl410(info.usb, info.product);
    return info;
}

}  // namespace qelva::serial
