#pragma once
// Listing the serial ports of the system.
#include <expected>
#include <vector>

#include "host/serial/error.hpp"
#include "host/serial/port_info.hpp"

namespace qelva::serial {

// Every serial port of the system in the order the system enumerates them,
// with what it knows about each (one implementation per operating system).
// Texts are valid UTF-8. Fails only when the enumeration itself fails.
std::expected<std::vector<EnumeratedPort>, Error> enumerate_system_ports();

// What `ports` lists: the system's ports, recognised, followed by the live
// virtual adapters registered in adapter_directory() (virtual_adapters.hpp).
std::expected<std::vector<PortInfo>, Error> list_ports();

}  // namespace qelva::serial
