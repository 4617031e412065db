#pragma once
// What the configuration rules know of a device description, the same for
// both formats: its groups, which fields identify the device, and for each
// block whether it can be written and, for each field, its type, label,
// values, limits, scale and presentation keys. A view over the catalogue's
// models, which outlive it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::rules {

struct FieldFacts {
    std::string_view id;
    std::string_view type;  // as the description file names it: "enum", "u16le", "ascii", ...
    const std::optional<devices::Label>* label = nullptr;
    const std::map<std::uint16_t, std::string>* values = nullptr;  // raw value -> name; nullptr without values
    const devices::FieldPresentation* ui = nullptr;
    std::optional<devices::Range> range;
    std::optional<std::uint32_t> max_length;  // text and byte fields: characters
    std::uint32_t scale = 1;                   // Modbus: the fixed scale, or a by-field scale's default
    bool read_only = false;
    bool safety_related = false;
    bool secret = false;
};

struct BlockFacts {
    std::string_view id;
    bool writable = false;
    bool live = false;  // measured values the live view reads
    std::vector<FieldFacts> fields;  // file order

    const FieldFacts* field(std::string_view id) const;
};

class Description {
public:
    explicit Description(const devices::PrDevice& device);
    explicit Description(const devices::ModbusDevice& device);

    // A built-in device, by exact id.
    static std::optional<Description> of(std::string_view device_id);

    std::string_view id() const { return id_; }
    // The name the device type is sold under (a PR file's product, a Modbus
    // file's name); empty where the file names none.
    std::string_view sold_as() const;
    const std::vector<devices::Group>& groups() const { return *groups_; }
    const std::vector<BlockFacts>& blocks() const { return blocks_; }
    const BlockFacts* block(std::string_view id) const;
    const FieldFacts* field(std::string_view block, std::string_view field) const;
    // Fields that say which device this is, never offered for editing.
    bool is_identity(std::string_view field) const;
    // The block's position in the description; past the end for a block it lacks.
    std::size_t position(std::string_view block) const;

    // The model behind the view: exactly one is set.
    const devices::PrDevice* pr() const { return pr_; }
    const devices::ModbusDevice* modbus() const { return modbus_; }

private:
    const devices::PrDevice* pr_ = nullptr;
    const devices::ModbusDevice* modbus_ = nullptr;
    std::string_view id_;
    const std::vector<devices::Group>* groups_ = nullptr;
    std::vector<std::string_view> identity_;
    std::vector<BlockFacts> blocks_;
};

}  // namespace qelva::rules
