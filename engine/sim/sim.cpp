/*
 * Builds both simulator parts from one parsed capture and routes each request to them: the PR part
 * answers first, the Modbus part gets what PR refuses, and an empty vector stands for no answer.
 */
#include "engine/sim/sim.hpp"

namespace qelva::sim {

std::expected<Sim, std::string> Sim::from_capture(std::string_view text) {
    auto exchanges = parse_capture(text);
    if (!exchanges) return std::unexpected(std::string(message(exchanges.error())));
    return Sim(PrSim::from_exchanges(*exchanges), ModbusSim::from_exchanges(*exchanges));
}

std::vector<std::uint8_t> Sim::handle(std::span<const std::uint8_t> request) {
    if (auto answer = pr_.handle(request)) return std::move(*answer);
    if (auto answer = modbus_.handle(request)) return std::move(*answer);
    return {};
}

}  // namespace qelva::sim
