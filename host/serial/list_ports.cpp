/*
 * Builds the port list the page sees: each enumerated system port goes through recognise_port,
 * then virtual adapters are appended unless the caller leaves them out. is_listed_port checks one
 * name against that same list, asking the system about the name first and walking the virtual
 * adapters only when the system does not know it.
 */
#include "host/serial/enumerate.hpp"
#include "host/serial/virtual_adapters.hpp"

namespace qelva::serial {

std::expected<std::vector<PortInfo>, Error> list_ports(VirtualAdapters virtual_adapters) {
    auto system_ports = enumerate_system_ports();
    // A failed enumeration fails the whole call; no partial list is returned.
    if (!system_ports) return std::unexpected(system_ports.error());
    std::vector<PortInfo> ports;
    ports.reserve(system_ports->size());
    for (const EnumeratedPort& port : *system_ports) ports.push_back(recognise_port(port));
    if (virtual_adapters == VirtualAdapters::leave_out) return ports;
    for (const VirtualAdapter& adapter : list_virtual_adapters()) {
        ports.push_back(virtual_port_info(adapter));
    }
    return ports;
}

std::expected<bool, Error> is_listed_port(const std::string& name, VirtualAdapters virtual_adapters) {
    auto system_port = find_system_port(name);
    if (!system_port) return std::unexpected(system_port.error());
    if (*system_port) return true;
    if (virtual_adapters == VirtualAdapters::leave_out) return false;
    for (const VirtualAdapter& adapter : list_virtual_adapters()) {
        if (virtual_port_info(adapter).name == name) return true;
    }
    return false;
}

}  // namespace qelva::serial
