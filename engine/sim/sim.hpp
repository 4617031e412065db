#pragma once
// The device simulator: one object that answers request telegrams like the
// device whose conversation a capture text recorded. Every request is offered
// to the PR part first, then to the Modbus part; what neither understands
// gets an empty answer, as from a silent line. Written values are kept, so a
// write is read back like on the device.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sim/modbus_sim.hpp"
#include "engine/sim/pr_sim.hpp"

namespace qelva::sim {

class Sim {
public:
    // Fails with "RX without TX" or "hex byte"; no partial simulator exists.
    static std::expected<Sim, std::string> from_capture(std::string_view text);
    Sim(PrSim pr, ModbusSim modbus) : pr_(std::move(pr)), modbus_(std::move(modbus)) {}

    std::vector<std::uint8_t> handle(std::span<const std::uint8_t> request);

    // The write telegrams (PR writes, Modbus FC16) answered so far.
    std::size_t writes() const { return pr_.writes() + modbus_.writes(); }

    PrSim& pr() { return pr_; }
    ModbusSim& modbus() { return modbus_; }
    const PrSim& pr() const { return pr_; }
    const ModbusSim& modbus() const { return modbus_; }

private:
    PrSim pr_;
    ModbusSim modbus_;
};

}  // namespace qelva::sim
