// Virtual adapters are simulators served on pseudo-terminals, which Windows
// does not have: nothing registers here and nothing is listed.
#include "host/serial/virtual_adapters.hpp"

namespace qelva::serial {
namespace fs = std::filesystem;

fs::path adapter_directory() { return {}; }

std::expected<AdapterRegistration, Error> register_adapter(const VirtualAdapter&, const fs::path&) {
    return std::unexpected(unsupported_error("virtual adapters need a pseudo-terminal, which Windows has not"));
}

std::vector<VirtualAdapter> list_virtual_adapters(const fs::path&) { return {}; }

}  // namespace qelva::serial
