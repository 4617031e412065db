#pragma once
// The demo link: every telegram goes to an engine simulator, which answers at
// once. Opening and closing do nothing and there is never stale input, so
// flows run against a capture exactly as against the device that was
// recorded, only without waiting.
#include "engine/sim/sim.hpp"
#include "host/driver/link.hpp"

namespace qelva::host {

class SimLink : public Link {
public:
    explicit SimLink(sim::Sim sim) : sim_(std::move(sim)) {}

    sim::Sim& sim() { return sim_; }

    bool instant() const override { return true; }
    std::expected<void, std::string> open(std::uint32_t, bool, bool) override { return {}; }
    std::expected<Bytes, std::string> discard() override { return Bytes{}; }
    // The simulator's answer, whatever the expectation and the time-out.
    std::expected<Bytes, std::string> transact(std::span<const std::uint8_t> request, const ExpectedLen&,
                                               std::uint32_t) override {
        return sim_.handle(request);
    }
    std::expected<void, std::string> close() override { return {}; }

private:
    sim::Sim sim_;
};

}  // namespace qelva::host
