#pragma once
// One device the flows can talk to, of either family, and the ordered list
// of devices an identification tries. A `Dev` refers to a description it
// does not own: the catalogue's models live as long as the engine, and a
// test that passes its own description keeps it alive for the flow's run.
#include <string>
#include <variant>
#include <vector>

#include "engine/devices/description.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::flows {

class Dev {
public:
    Dev(const devices::PrDevice& device) : model_(&device) {}
    Dev(const devices::ModbusDevice& device) : model_(&device) {}

    // The PR description, or nullptr for a Modbus device.
    const devices::PrDevice* pr() const {
        const auto* d = std::get_if<const devices::PrDevice*>(&model_);
        return d ? *d : nullptr;
    }
    // The Modbus description, or nullptr for a PR device.
    const devices::ModbusDevice* modbus() const {
        const auto* d = std::get_if<const devices::ModbusDevice*>(&model_);
        return d ? *d : nullptr;
    }
    const std::string& id() const { return pr() ? pr()->id : modbus()->id; }
    const devices::SerialSettings& serial() const { return pr() ? pr()->serial : modbus()->serial; }

    bool operator==(const Dev&) const = default;

private:
    std::variant<const devices::PrDevice*, const devices::ModbusDevice*> model_;
};

// The devices to try, in order.
using Candidates = std::vector<Dev>;

}  // namespace qelva::flows
