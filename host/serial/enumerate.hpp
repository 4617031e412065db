#pragma once
// Listing the serial ports of the system.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "host/serial/error.hpp"
#include "host/serial/port_info.hpp"

namespace qelva::serial {

// Every serial port of the system in the order the system enumerates them,
// with what it knows about each (one implementation per operating system).
// Texts are valid UTF-8. Fails only when the enumeration itself fails.
std::expected<std::vector<EnumeratedPort>, Error> enumerate_system_ports();

// The system port named `name`, exactly as enumerate_system_ports() lists
// it, or nothing when it lists no port of that name. Looks at that one
// device only.
std::expected<std::optional<EnumeratedPort>, Error> find_system_port(const std::string& name);

// Whether the simulated devices registered as virtual adapters are listed
// beside the system's ports. They are the user's own processes, but nothing
// proves a registered one was started for this program: only a program
// started for simulators lists them (the desktop's --simulators, the
// command-line program, whose user starts simulators on purpose).
enum class VirtualAdapters { leave_out, include };

// What `ports` lists: the system's ports, recognised, followed, when asked
// for, by the live virtual adapters registered in adapter_directory()
// (virtual_adapters.hpp).
std::expected<std::vector<PortInfo>, Error> list_ports(VirtualAdapters virtual_adapters);

// Whether list_ports() would list a port named `name` now; it asks only
// about that one device and the registry, not the whole system.
std::expected<bool, Error> is_listed_port(const std::string& name, VirtualAdapters virtual_adapters);

}  // namespace qelva::serial
