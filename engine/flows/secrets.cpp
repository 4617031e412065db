#include "engine/flows/secrets.hpp"

#include <algorithm>

namespace qelva::flows {

namespace {

// A run of secret units (bytes of PR memory, Modbus registers) in the
// device's address space.
struct Span {
    std::uint64_t first;
    std::uint64_t count;
};

// The secret bytes of PR memory in `location`: every secret field of every
// block there, and the structure CRC of a block that has one.
std::vector<Span> pr_secrets(const devices::PrDevice& device, std::uint8_t location) {
    std::vector<Span> out;
    for (const devices::PrBlock& block : device.blocks) {
        if (block.location != location) continue;
        bool has_secret = false;
        for (const devices::PrField& field : block.fields) {
            if (!field.secret) continue;
            has_secret = true;
            out.push_back({std::uint64_t{block.address} + field.offset, field.kind.size()});
        }
        if (has_secret && block.crc) out.push_back({std::uint64_t{block.address} + block.crc->offset, 2});
    }
    return out;
}

std::vector<Span> modbus_secrets(const devices::ModbusDevice& device, devices::Table table) {
    std::vector<Span> out;
    for (const devices::ModbusBlock& block : device.blocks) {
        if (block.table != table) continue;
        for (const devices::ModbusField& field : block.fields) {
            if (field.secret) out.push_back({field.reg, field.kind.width()});
        }
    }
    return out;
}

// Ascending, merged where they touch or overlap.
core::ByteRanges merged(core::ByteRanges ranges) {
    std::ranges::sort(ranges, {}, &core::ByteRange::start);
    core::ByteRanges out;
    for (const core::ByteRange& r : ranges) {
        if (!out.empty() && r.start <= out.back().start + out.back().length) {
            const std::size_t end = std::max(out.back().start + out.back().length, r.start + r.length);
            out.back().length = end - out.back().start;
        } else {
            out.push_back(r);
        }
    }
    return out;
}

// The telegram bytes that carry the secret units of `secrets` when units
// [first, first + count) travel from byte `at` on, `unit` bytes each; with
// the CRC after them (at `crc_at`) when there is any.
core::ByteRanges frame_secrets(const std::vector<Span>& secrets, std::uint64_t first, std::uint64_t count,
                               std::size_t at, std::size_t unit, std::size_t crc_at, std::size_t crc_size) {
    core::ByteRanges out;
    for (const Span& s : secrets) {
        const std::uint64_t from = std::max(s.first, first);
        const std::uint64_t to = std::min(s.first + s.count, first + count);
        if (from >= to) continue;
        out.push_back({at + static_cast<std::size_t>(from - first) * unit, static_cast<std::size_t>(to - from) * unit});
    }
    if (out.empty()) return out;
    out.push_back({crc_at, crc_size});
    return merged(std::move(out));
}

devices::Table table_of(modbus::ReadFunction function) {
    return function == modbus::ReadFunction::InputRegisters ? devices::Table::input : devices::Table::holding;
}

}  // namespace

core::Secrets secrets_of(const devices::PrDevice& device, const pr::ReadRequest& request) {
    core::Secrets out{{},
                      frame_secrets(pr_secrets(device, request.location()), request.address(), request.length(),
                                    pr::header_size, 1, pr::header_size + request.length(), pr::crc_size),
                      {},
                      0};
    if (out.rx.empty()) return out;
    // The answer repeats the request's header.
    const core::Bytes sent = request.encode();
    out.rx_head.assign(sent.begin(), sent.begin() + pr::header_size);
    out.rx_length = request.answer_len();
    return out;
}

core::Secrets secrets_of(const devices::PrDevice& device, const pr::WriteRequest& request) {
    const std::size_t length = request.data().size();
    return {frame_secrets(pr_secrets(device, request.location()), request.address(), length, pr::header_size, 1,
                          pr::header_size + length, pr::crc_size),
            {}};
}

core::Secrets secrets_of(const devices::ModbusDevice& device, const modbus::ReadRequest& request) {
    const std::size_t values = 2 * std::size_t{request.count()};
    core::Secrets out{{},
                      frame_secrets(modbus_secrets(device, table_of(request.function())), request.start(),
                                    request.count(), modbus::read_answer_values_at, 2,
                                    modbus::read_answer_values_at + values, modbus::crc_size),
                      {},
                      0};
    if (out.rx.empty()) return out;
    // Slave and function as sent, then the byte count of the values.
    const core::Bytes sent = request.encode();
    out.rx_head = {sent[0], sent[1], static_cast<std::uint8_t>(values)};
    out.rx_length = modbus::read_answer_values_at + values + modbus::crc_size;
    return out;
}

core::Secrets secrets_of(const devices::ModbusDevice& device, const modbus::WriteRegistersRequest& request) {
    const std::size_t count = request.values().size();
    return {frame_secrets(modbus_secrets(device, devices::Table::holding), request.start(), count,
                          modbus::fc16_values_at, 2, modbus::fc16_values_at + 2 * count, modbus::crc_size),
            {}};
}

core::Secrets secrets_of(const modbus::ConfigModeRequest& request) {
    const std::size_t crc_at = request.encode().size() - modbus::crc_size;
    return {merged({{modbus::config_password_at, modbus::config_password_size}, {crc_at, modbus::crc_size}}), {}};
}

}  // namespace qelva::flows
