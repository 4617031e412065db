// `qelva sim` serves its device on a pseudo-terminal; Windows has none (a
// simulator there would need a virtual COM port driver), so the command says
// so and the Windows program is tested against a simulator served by the
// Linux program instead.
#include "cli/sim_server.hpp"

namespace qelva::cli {

std::expected<void, std::string> serve_sim(sim::Sim&, const SimServeOptions&) {
    return std::unexpected(std::string(
        "serving a simulator needs a pseudo-terminal, which only the Linux program has"));
}

}  // namespace qelva::cli
