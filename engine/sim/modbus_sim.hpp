#pragma once
// A simulated Modbus RTU slave: holding and input registers learned from the
// read exchanges of a capture. It answers reads (or exception 0x02 for what
// it never saw), stores FC16 writes, and answers configuration-mode requests
// as the device its memory shows does: the built-in description whose
// identification the registers hold says whether the device has the mode,
// where its configuration password sits and where it keeps the record a
// request carries. A device no description recognises does not answer them.
// There is no mode state: writes are taken with or without a
// configuration-mode request before them, as the real device's firmware
// does not enforce it either.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "engine/devices/modbus_device.hpp"
#include "engine/sim/capture.hpp"

namespace qelva::sim {

class ModbusSim {
public:
    static constexpr std::uint8_t holding = 3;
    static constexpr std::uint8_t input = 4;

    // The first capture of a register wins; the last usable exchange decides
    // the slave address.
    static ModbusSim from_exchanges(std::span<const Exchange> exchanges);

    std::optional<std::vector<std::uint8_t>> handle(std::span<const std::uint8_t> request);

    // The write telegrams answered so far.
    std::size_t writes() const { return writes_; }

    // Direct access for tools and tests that build or inspect a register image.
    std::uint8_t slave() const { return slave_; }
    void set_slave(std::uint8_t slave) { slave_ = slave; }
    void store(std::uint8_t function, std::uint16_t start, std::span<const std::uint16_t> values);
    std::optional<std::vector<std::uint16_t>> load(std::uint8_t function, std::uint16_t start,
                                                   std::size_t count) const;

    // Where a device keeps what configuration mode touches, from its
    // description; none when the description has no configuration mode or
    // lacks the password or initials field.
    struct ConfigModeLayout {
        std::uint16_t password_start = 0;
        std::uint16_t password_count = 0;
        std::uint16_t record_start = 0;  // the record takes modbus::config_record_size / 2 registers
        bool operator==(const ConfigModeLayout&) const = default;
    };
    static std::optional<ConfigModeLayout> config_mode_layout(const devices::ModbusDevice& device);
    // The description among `devices` whose identification field the learned
    // holding or input registers show, if any.
    const devices::ModbusDevice* recognised(std::span<const devices::ModbusDevice> devices) const;

private:
    std::optional<std::vector<std::uint8_t>> write_registers(std::span<const std::uint8_t> request);
    std::optional<std::vector<std::uint8_t>> configuration_mode(std::span<const std::uint8_t> request);
    std::vector<std::uint8_t> read_registers(std::span<const std::uint8_t> request) const;

    bool recorded(std::uint8_t function, std::uint16_t start, std::size_t count) const;

    std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint16_t> registers_;
    // Registers a capture holds with a byte it did not record ("**"): served
    // as 0x00 there, but not known.
    std::set<std::pair<std::uint8_t, std::uint16_t>> unrecorded_;
    std::uint8_t slave_ = 0;
    std::size_t writes_ = 0;
};

}  // namespace qelva::sim
