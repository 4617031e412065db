#pragma once
// Serving a capture as another device of its type: the same configuration
// under another serial number (and tag), so that a production line of
// several devices can be tried with one capture. The fields are found by the
// device's description, as the configuration rules find a device's serial
// number and tags (device_facts.hpp), and written with the description's own
// encoders; every block they change gets its structure CRC made right, so
// the device reads as a sound one.
#include <expected>
#include <optional>
#include <string>

#include "engine/sim/sim.hpp"

namespace qelva::sim {

struct Identity {
    std::optional<std::string> serial;  // into every block that holds the serial number
    std::optional<std::string> tag;     // into the first tag field of each writable block
};

// Fails, leaving the simulator as it was, for a capture of no built-in
// device, a device without such a field, or a value its encoder refuses.
std::expected<void, std::string> give_identity(Sim& sim, const Identity& identity);

}  // namespace qelva::sim
