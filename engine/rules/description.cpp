/*
 * Builds the format-independent `Description` view from either a PR or a Modbus device model. Each
 * constructor records the model pointer, id and groups, and the names of the fields that identify
 * the device. For every block it builds a `BlockFacts` whose `FieldFacts` point into the model's
 * labels, values and presentation. Lookups of blocks and fields are linear scans in description
 * order, returning the first match. `Description::of` searches the PR catalogue before the Modbus
 * one.
 */
#include "engine/rules/description.hpp"

#include <algorithm>
#include <variant>

#include "engine/devices/catalogue.hpp"

namespace qelva::rules {

namespace {

// Fields every device type uses for its identity, whatever its description
// calls its identification fields.
constexpr std::string_view identity_ids[] = {"deviceNo", "version", "variant", "enableSil"};

// PR fields get values only for enumerations and a length limit only for `ascii` and `bytes`
// kinds. `read_only` stays false and `scale` stays 1.
FieldFacts facts_of(const devices::PrField& f) {
    FieldFacts out;
    out.id = f.id;
    out.type = f.kind.name();
    out.label = &f.label;
    if (f.kind.type == devices::PrFieldType::enumeration) out.values = &f.kind.values;
    out.ui = &f.ui;
    out.range = f.range;
    if (f.kind.type == devices::PrFieldType::ascii || f.kind.type == devices::PrFieldType::bytes) {
        out.max_length = f.kind.length;
    }
    out.safety_related = f.safety_related;
    out.secret = f.secret;
    return out;
}

// Modbus fields get values wherever their kind carries them. Text and raw fields hold two
// characters per register, so 4 registers give a `max_length` of 8. `safety_related` stays false.
FieldFacts facts_of(const devices::ModbusField& f) {
    FieldFacts out;
    out.id = f.id;
    out.type = f.kind.name();
    out.label = &f.label;
    if (f.kind.values) out.values = &*f.kind.values;
    out.ui = &f.ui;
    out.range = f.range;
    if (f.kind.type == devices::ModbusFieldType::ascii || f.kind.type == devices::ModbusFieldType::raw) {
        out.max_length = 2u * f.kind.registers;
    }
    if (f.scale) {
        // A fixed scale is taken as is; for a by-field scale the view keeps its fallback, since
        // the other field's value is not known here.
        if (const auto* fixed = std::get_if<std::uint32_t>(&*f.scale)) out.scale = *fixed;
        else out.scale = std::get<devices::ScaleByField>(*f.scale).fallback;
    }
    out.read_only = f.read_only;
    out.secret = f.secret;
    return out;
}

}  // namespace

// Returns the first field with the id, or nullptr when the block has none.
const FieldFacts* BlockFacts::field(std::string_view id) const {
    for (const auto& f : fields) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

Description::Description(const devices::PrDevice& device) : pr_(&device), id_(device.id), groups_(&device.groups) {
    // A PR device is identified by its device-number field, plus its variant field when the
    // description declares one.
    identity_ = {device.identification.device_no_field};
    if (device.identification.variant_field) identity_.push_back(*device.identification.variant_field);
    for (const auto& b : device.blocks) {
        // A PR block counts as writable exactly when it carries a write description.
        BlockFacts block{b.id, b.write.has_value(), b.live, {}};
        for (const auto& f : b.fields) block.fields.push_back(facts_of(f));
        blocks_.push_back(std::move(block));
    }
}

Description::Description(const devices::ModbusDevice& device)
    : modbus_(&device), id_(device.id), groups_(&device.groups) {
    // A Modbus device names a single identification field.
    identity_ = {device.identification.field};
    for (const auto& b : device.blocks) {
        BlockFacts block{b.id, b.writable, b.live, {}};
        for (const auto& f : b.fields) block.fields.push_back(facts_of(f));
        blocks_.push_back(std::move(block));
    }
}

std::string_view Description::sold_as() const {
    // A PR file's product is optional and gives an empty view when absent; a Modbus file's name is
    // returned as it stands.
    if (pr_) return pr_->product ? std::string_view(*pr_->product) : std::string_view();
    return modbus_->name;
}

std::optional<Description> Description::of(std::string_view device_id) {
    // Because the PR catalogue is tried first, an id present in both catalogues resolves to the PR
    // model.
    if (const auto* pr = devices::by_id(device_id)) return Description(*pr);
    if (const auto* modbus = devices::modbus_by_id(device_id)) return Description(*modbus);
    return std::nullopt;
}

const BlockFacts* Description::block(std::string_view id) const {
    for (const auto& b : blocks_) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

const FieldFacts* Description::field(std::string_view block, std::string_view field) const {
    const BlockFacts* b = this->block(block);
    return b ? b->field(field) : nullptr;
}

// True for the device's own identity fields and for the fixed `identity_ids`, whichever format the
// device uses.
bool Description::is_identity(std::string_view field) const {
    return std::ranges::find(identity_, field) != identity_.end() ||
           std::ranges::find(identity_ids, field) != std::end(identity_ids);
}

std::size_t Description::position(std::string_view block) const {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        if (blocks_[i].id == block) return i;
    }
    // An unknown block gets `blocks_.size()`: with 3 blocks it returns 3, sorting after every
    // known block.
    return blocks_.size();
}

}  // namespace qelva::rules
