/*
 * Builds fixtures for the benchmarks from recorded captures, then runs one decode or one encode of
 * a block on demand. from_captures parses each capture into a simulator, takes each block's image
 * from it, decodes it with secrets revealed, and keeps for each field with a usable value the text
 * the encoder takes back. Every kept text is checked once at setup, so a timed encode does not
 * stop on a refused value. An Entry is a PR block with a byte image or a Modbus block with a
 * register image, told apart by which pointer is set. encode restores the recorded image into
 * scratch storage before each run, so every run starts from the same data.
 */
#include "bench/engine_ops.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <variant>

#include "engine/core/hex.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/devices/detail/catalogue_files.hpp"
#include "engine/devices/detail/number_text.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/sim/sim.hpp"

namespace qelva::bench {
namespace {

// The text a user would type to get this value again; nothing for values no
// text gives back (invalid bytes, hidden secrets, unnamed enum values).
std::optional<std::string> text_of(const devices::Value& value) {
    return std::visit(
        [](const auto& v) -> std::optional<std::string> {
            using T = std::decay_t<decltype(v)>;
            // Both integer kinds give their decimal text.
            if constexpr (std::is_same_v<T, devices::Unsigned> || std::is_same_v<T, devices::Signed>) {
                return std::to_string(v.value);
            } else if constexpr (std::is_same_v<T, devices::Float>) {
                return devices::detail::shortest_text(v.value);
            } else if constexpr (std::is_same_v<T, devices::Bool>) {
                return v.value ? "true" : "false";
            } else if constexpr (std::is_same_v<T, devices::Enum>) {
                return v.name;
            } else if constexpr (std::is_same_v<T, devices::Text>) {
                return v.value;
            } else if constexpr (std::is_same_v<T, devices::Bytes>) {
                return core::hex_text(v.value);
            } else {
                return std::nullopt;
            }
        },
        value);
}

std::string failed(const std::string& name, std::string_view what) { return name + ": " + std::string(what); }

}  // namespace

bool load_catalogue() {
    auto pr = devices::detail::load_pr(devices::detail::pr_files());
    auto modbus = devices::detail::load_modbus(devices::detail::modbus_files());
    // A load that succeeds but yields no devices still counts as a failure.
    return pr && modbus && !pr->empty() && !modbus->empty();
}

std::expected<Blocks, std::string> Blocks::from_captures(std::span<const std::string_view> captures) {
    // Captures are matched to device_captures by position, so three devices need exactly three
    // texts in the same order.
    if (captures.size() != std::size(device_captures)) return std::unexpected("one capture per device expected");
    Blocks out;
    for (std::size_t d = 0; d < captures.size(); ++d) {
        const DeviceCapture& dc = device_captures[d];
        auto sim = sim::Sim::from_capture(captures[d]);
        if (!sim) return std::unexpected(std::string(dc.capture) + ": " + sim.error());

        // An id is looked up among PR devices first, then Modbus; an id in neither ends the whole
        // setup.
        if (const devices::PrDevice* device = devices::by_id(dc.device)) {
            for (const devices::PrBlock& block : device->blocks) {
                Entry e;
                e.name = device->id + "/" + block.id;
                e.pr = &block;
                auto image = sim->pr().load(block.location, block.address, block.length);
                if (!image) return std::unexpected(failed(e.name, "no image in the capture"));
                e.bytes = std::move(*image);
                auto readout = block.decode(e.bytes, true);
                if (!readout) return std::unexpected(failed(e.name, readout.error().text()));
                for (std::size_t f = 0; f < block.fields.size(); ++f) {
                    const devices::PrField& field = block.fields[f];
                    // The CRC field gets no text because encode recomputes it with update_crc
                    // after all other fields are put.
                    if (block.crc && field.offset == block.crc->offset) continue;
                    const devices::PrDecodedField* decoded = readout->get(field.id);
                    auto text = decoded ? text_of(decoded->value) : std::nullopt;
                    if (!text) continue;
                    // Checking here means encode, timed later, measures only encoding.
                    if (auto ok = devices::check_text(field, *text); !ok)
                        return std::unexpected(failed(e.name, ok.error().text()));
                    e.texts.emplace_back(f, std::move(*text));
                }
                // The scratch image is sized by copying the recorded one, so encode can copy into
                // it without allocating.
                e.scratch_bytes = e.bytes;
                out.blocks_.push_back(std::move(e));
            }
        } else if (const devices::ModbusDevice* device = devices::modbus_by_id(dc.device)) {
            for (const devices::ModbusBlock& block : device->blocks) {
                Entry e;
                e.name = device->id + "/" + block.id;
                e.modbus = &block;
                // Holding-register blocks are loaded with the holding function, every other table
                // with input.
                const std::uint8_t function =
                    block.table == devices::Table::holding ? sim::ModbusSim::holding : sim::ModbusSim::input;
                auto image = sim->modbus().load(function, block.start, block.count);
                if (!image) return std::unexpected(failed(e.name, "no image in the capture"));
                e.registers = std::move(*image);
                auto readout = block.decode(e.registers, true);
                if (!readout) return std::unexpected(failed(e.name, readout.error().text()));
                for (std::size_t f = 0; f < block.fields.size(); ++f) {
                    const devices::ModbusDecodedField* decoded = readout->get(block.fields[f].id);
                    auto text = decoded ? text_of(decoded->value) : std::nullopt;
                    if (!text) continue;
                    // put writes into a throwaway copy, so the check leaves the recorded registers
                    // as they were.
                    std::vector<std::uint16_t> check = e.registers;
                    if (auto ok = block.put(check, block.fields[f], *text); !ok)
                        return std::unexpected(failed(e.name, ok.error().text()));
                    e.texts.emplace_back(f, std::move(*text));
                }
                e.scratch_registers = e.registers;
                out.blocks_.push_back(std::move(e));
            }
        } else {
            return std::unexpected(std::string(dc.device) + ": not a built-in device");
        }
    }
    return out;
}

std::size_t Blocks::decode(std::size_t i) const {
    const Entry& e = blocks_[i];
    if (e.pr) {
        auto readout = e.pr->decode(e.bytes, true);
        // A failed decode gives 0, the same as a block that decoded no fields.
        return readout ? readout->fields.size() : 0;
    }
    auto readout = e.modbus->decode(e.registers, true);
    return readout ? readout->fields.size() : 0;
}

bool Blocks::encode(std::size_t i) {
    Entry& e = blocks_[i];
    if (e.pr) {
        // Overwrites the previous run's result so each encode starts from the captured bytes.
        std::copy(e.bytes.begin(), e.bytes.end(), e.scratch_bytes.begin());
        std::span<std::uint8_t> image(e.scratch_bytes);
        for (const auto& [f, text] : e.texts) {
            const devices::PrField& field = e.pr->fields[f];
            // Each field is encoded only into its own slice, from its offset for the size of its
            // kind.
            if (!devices::put(field, image.subspan(field.offset, field.kind.size()), text)) return false;
        }
        return e.pr->update_crc(image).has_value();
    }
    // The Modbus path has no CRC step; success depends only on every put.
    std::copy(e.registers.begin(), e.registers.end(), e.scratch_registers.begin());
    for (const auto& [f, text] : e.texts)
        if (!e.modbus->put(e.scratch_registers, e.modbus->fields[f], text)) return false;
    return true;
}

}  // namespace qelva::bench
