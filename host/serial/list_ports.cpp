#include "host/serial/enumerate.hpp"
#include "host/serial/virtual_adapters.hpp"

namespace qelva::serial {

std::expected<std::vector<PortInfo>, Error> list_ports() {
    auto system_ports = enumerate_system_ports();
    if (!system_ports) return std::unexpected(system_ports.error());
    std::vector<PortInfo> ports;
    ports.reserve(system_ports->size());
    for (const EnumeratedPort& port : *system_ports) ports.push_back(recognise_port(port));
    for (const VirtualAdapter& adapter : list_virtual_adapters()) {
        ports.push_back(virtual_port_info(adapter));
    }
    return ports;
}

}  // namespace qelva::serial
