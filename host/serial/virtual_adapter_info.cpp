// The parts of the virtual adapters that every system shares: what a
// registration owns and how `ports` lists an adapter. The registry itself
// (virtual_adapters.cpp) serves pseudo-terminals and is Linux-only.
#include <utility>

#include "host/serial/virtual_adapters.hpp"

namespace qelva::serial {
namespace fs = std::filesystem;

AdapterRegistration::AdapterRegistration(AdapterRegistration&& other) noexcept
    : file_(std::exchange(other.file_, {})) {}

AdapterRegistration& AdapterRegistration::operator=(AdapterRegistration&& other) noexcept {
    if (this != &other) {
        unregister();
        file_ = std::exchange(other.file_, {});
    }
    return *this;
}

AdapterRegistration::~AdapterRegistration() { unregister(); }

void AdapterRegistration::unregister() {
    if (file_.empty()) return;
    std::error_code ignored;
    fs::remove(file_, ignored);
    file_.clear();
}

PortInfo virtual_port_info(const VirtualAdapter& adapter) {
    PortInfo info;
    info.name = adapter.path;
    info.serial_number = adapter.serial_number;
    info.product = "simulated " + adapter.name;
    info.upl410 = true;
    return info;
}

}  // namespace qelva::serial
