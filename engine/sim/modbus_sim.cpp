/*
 * Simulates a Modbus RTU slave from captured read exchanges. from_exchanges fills a register map
 * keyed by function code and address, keeping the first value seen for each register and marking
 * those with unrecorded bytes. handle checks the slave address and CRC, then answers reads from
 * the map and stores multi-register writes into holding registers. For configuration-mode requests
 * it checks the password against stored registers before storing the record. store clears the
 * unrecorded mark, so written values count as known afterwards.
 */
#include "engine/sim/modbus_sim.hpp"

#include "engine/core/crc16.hpp"
#include "engine/core/modbus_rtu.hpp"
#include "engine/devices/catalogue.hpp"

namespace qelva::sim {

namespace {

constexpr std::uint8_t write_registers_function = 0x10;
constexpr std::uint8_t configuration_mode_function = 0x46;
constexpr std::uint8_t illegal_data_address = 0x02;

// Big-endian: bytes 0x12 0x34 give 0x1234.
std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The CRC is appended low byte first.
std::vector<std::uint8_t> with_crc_le(std::vector<std::uint8_t> frame) {
    std::uint16_t crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// An odd trailing byte is ignored.
std::vector<std::uint16_t> registers_from(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint16_t> values(bytes.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = be16(bytes, 2 * i);
    return values;
}

}  // namespace

ModbusSim ModbusSim::from_exchanges(std::span<const Exchange> exchanges) {
    ModbusSim sim;
    for (const Exchange& exchange : exchanges) {
        const auto& request = exchange.request;
        // Only 8-byte reads of the holding or input table are used: slave, function, start, count
        // and CRC.
        if (request.size() != 8 || (request[1] != holding && request[1] != input)) continue;
        std::uint32_t count = be16(request, 4);
        // An answer is slave, function, byte count, two bytes per register and a CRC, so a count
        // of 3 needs 11 bytes; other answers, such as exception answers, are skipped.
        if (exchange.answer.size() != 2 * count + 5) continue;
        // The slave address comes from the last usable exchange.
        sim.slave_ = request[0];
        std::uint32_t start = be16(request, 2);
        // Stops at register 0xFFFF so the address never wraps to 0.
        for (std::uint32_t i = 0; i < count && start + i <= 0xFFFF; ++i) {
            const CapturedByte high = exchange.answer[3 + 2 * i];
            const CapturedByte low = exchange.answer[4 + 2 * i];
            const std::pair<std::uint8_t, std::uint16_t> key{request[1], static_cast<std::uint16_t>(start + i)};
            // try_emplace keeps the first capture of a register; later reads of it do not
            // overwrite it.
            const auto [at, first] =
                sim.registers_.try_emplace(key, static_cast<std::uint16_t>(high.value_or(0x00) << 8 | low.value_or(0x00)));
            // Marked only when this exchange created the entry; the missing byte was read as 0x00.
            if (first && (!high || !low)) sim.unrecorded_.insert(key);
        }
    }
    return sim;
}

std::optional<std::vector<std::uint8_t>> ModbusSim::handle(std::span<const std::uint8_t> request) {
    // A short frame or one for another slave gets no answer, as a silent slave would give.
    if (request.size() < 8 || request[0] != slave_) return std::nullopt;
    std::uint16_t crc = core::crc16(request.first(request.size() - 2));
    // The CRC is compared low byte first.
    if (request[request.size() - 2] != (crc & 0xFF) || request[request.size() - 1] != (crc >> 8)) return std::nullopt;

    switch (request[1]) {
        case write_registers_function: return write_registers(request);
        case configuration_mode_function: return configuration_mode(request);
        case holding:
        case input:
            // A read with extra bytes gets no answer.
            if (request.size() != 8) return std::nullopt;
            return read_registers(request);
        default: return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> ModbusSim::write_registers(std::span<const std::uint8_t> request) {
    std::uint32_t start = be16(request, 2);
    std::uint32_t count = be16(request, 4);
    // A write carries slave, function, start, count, byte count, data and CRC, so 2 registers need
    // 13 bytes with a byte count of 4.
    if (request.size() != 2 * count + 9 || request[6] != 2 * count) return std::nullopt;
    // A run that would wrap past the last register number is not a telegram
    // a real slave accepts; storing it would alias register 0.
    if (start + count > 0x10000) return std::nullopt;
    auto values = registers_from(request.subspan(7, 2 * count));
    store(holding, static_cast<std::uint16_t>(start), values);
    ++writes_;
    // The reply echoes slave, function, start and count with a new CRC.
    return with_crc_le({request.begin(), request.begin() + 6});
}

std::optional<std::vector<std::uint8_t>> ModbusSim::configuration_mode(std::span<const std::uint8_t> request) {
    const auto frame = modbus::read_config_mode_request(request);
    if (!frame) return std::nullopt;
    // The device is recognised again from the stored registers on each request.
    const devices::ModbusDevice* device = recognised(devices::builtin_modbus());
    const auto layout = device ? config_mode_layout(*device) : std::nullopt;
    if (!layout) return std::nullopt;
    // A password the capture never showed (or a trace masked) cannot be
    // checked: any is taken.
    if (auto kept = load(holding, layout->password_start, layout->password_count);
        kept && recorded(holding, layout->password_start, layout->password_count)) {
        if (*kept != registers_from(frame->password)) {
            return modbus::config_mode_refused(slave_, frame->mode, modbus::refused_wrong_password);
        }
    }
    // The record is stored whatever mode the request names.
    store(holding, layout->record_start, registers_from(frame->record));
    return modbus::config_mode_accepted(slave_, frame->mode);
}

std::optional<ModbusSim::ConfigModeLayout> ModbusSim::config_mode_layout(const devices::ModbusDevice& device) {
    if (!device.write || !device.write->config_mode) return std::nullopt;
    const auto password = device.config_password();
    const auto initials = device.config_initials();
    // config_record_initials_at is halved to turn a byte offset into a register offset. The record
    // starts that many registers before the initials field, so an initials register below the
    // offset has no layout.
    constexpr std::uint16_t initials_at = modbus::config_record_initials_at / 2;
    if (!password || !initials || initials->field->reg < initials_at) return std::nullopt;
    // The device keeps the record in the order the request carries it.
    return ConfigModeLayout{password->field->reg, static_cast<std::uint16_t>(password->field->kind.width()),
                            static_cast<std::uint16_t>(initials->field->reg - initials_at)};
}

// Returns the first device whose identification block is fully stored, decodes, and has
// identification text equal to the expected value.
const devices::ModbusDevice* ModbusSim::recognised(std::span<const devices::ModbusDevice> devices) const {
    for (const auto& device : devices) {
        const devices::ModbusBlock* block = device.block(device.identification.block);
        if (!block) continue;
        const auto image = load(block->table == devices::Table::holding ? holding : input, block->start, block->count);
        if (!image) continue;
        const auto readout = block->decode(*image, false);
        const devices::ModbusDecodedField* field = readout ? readout->get(device.identification.field) : nullptr;
        const auto* text = field ? std::get_if<devices::Text>(&field->value) : nullptr;
        if (text && text->value == device.identification.equals) return &device;
    }
    return nullptr;
}

std::vector<std::uint8_t> ModbusSim::read_registers(std::span<const std::uint8_t> request) const {
    std::uint8_t function = request[1];
    std::uint32_t start = be16(request, 2);
    std::uint32_t count = be16(request, 4);
    std::optional<std::vector<std::uint16_t>> values;
    // Counts from 1 to 125 that stay within the address space are served. Any other count, or any
    // register never stored, gives exception 0x02 with the function's high bit set.
    if (count >= 1 && count <= 125 && start + count <= 0x10000) values = load(function, static_cast<std::uint16_t>(start), count);
    if (!values) {
        return with_crc_le({slave_, static_cast<std::uint8_t>(function | 0x80), illegal_data_address});
    }
    // The byte count fits one byte: 125 registers give 250.
    std::vector<std::uint8_t> answer{slave_, function, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t value : *values) {
        answer.push_back(static_cast<std::uint8_t>(value >> 8));
        answer.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return with_crc_le(std::move(answer));
}

void ModbusSim::store(std::uint8_t function, std::uint16_t start, std::span<const std::uint16_t> values) {
    // Registers past 0xFFFF are dropped.
    for (std::size_t i = 0; i < values.size() && start + i <= 0xFFFF; ++i) {
        const std::pair<std::uint8_t, std::uint16_t> key{function, static_cast<std::uint16_t>(start + i)};
        registers_.insert_or_assign(key, values[i]);
        // A written register is no longer unrecorded, so it takes part in later password checks.
        unrecorded_.erase(key);
    }
}

// Registers never captured are not in unrecorded_ and count as recorded here; load is what reports
// them missing.
bool ModbusSim::recorded(std::uint8_t function, std::uint16_t start, std::size_t count) const {
    for (std::size_t i = 0; i < count; ++i) {
        if (unrecorded_.contains({function, static_cast<std::uint16_t>(start + i)})) return false;
    }
    return true;
}

std::optional<std::vector<std::uint16_t>> ModbusSim::load(std::uint8_t function, std::uint16_t start,
                                                          std::size_t count) const {
    std::vector<std::uint16_t> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // One missing register makes the whole load fail.
        if (start + i > 0xFFFF) return std::nullopt;
        auto found = registers_.find({function, static_cast<std::uint16_t>(start + i)});
        if (found == registers_.end()) return std::nullopt;
        values.push_back(found->second);
    }
    return values;
}

}  // namespace qelva::sim
