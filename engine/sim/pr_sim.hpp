#pragma once
// A simulated PR device: a byte memory per location, learned from the read
// exchanges of a capture, answering read and write telegrams from it. It
// never delays and never times out: what it cannot answer gets no answer,
// which the flows treat like a silent device.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/sim/capture.hpp"

namespace qelva::sim {

class PrSim {
public:
    // The first capture of an address wins; later reads of it are ignored.
    static PrSim from_exchanges(std::span<const Exchange> exchanges);

    // The answer to one request telegram, or none.
    std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> request);

    // The write telegrams answered so far.
    std::size_t writes() const { return writes_; }

    // Direct access for tools and tests that build or inspect a memory image.
    void store(std::uint8_t location, std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::optional<std::vector<std::uint8_t>> load(std::uint8_t location, std::uint32_t address,
                                                  std::size_t length) const;

private:
    std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint8_t> memory_;
    std::size_t writes_ = 0;
};

}  // namespace qelva::sim
