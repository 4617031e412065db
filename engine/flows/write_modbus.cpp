// Planning and committing a write of a Modbus device: only the changed
// registers are written (whole fields), framed by the device's configuration
// mode when it has one, and the device restarts afterwards, so the read-back
// waits for it within a fixed budget.
#include <string>

#include "engine/flows/identify.hpp"
#include "engine/flows/reader.hpp"
#include "engine/flows/restore.hpp"
#include "engine/flows/secrets.hpp"
#include "engine/flows/write.hpp"

namespace qelva::flows {

namespace {

using core::FlowError;

// Empty when the field is absent from the readout or decodes as something other than text, so a
// missing password or missing initials becomes an empty string.
std::string text_of(const devices::ModbusReadout& readout, std::string_view field) {
    const devices::ModbusDecodedField* decoded = readout.get(field);
    if (!decoded) return {};
    const auto* text = std::get_if<devices::Text>(&decoded->value);
    return text ? text->value : std::string();
}

// One block read, decoded; errors as a read flow reports them.
struct BlockRead {
    Registers registers;
    devices::ModbusReadout readout;
};

// What configuration mode makes the device write on its own: the record of
// this configuration (date, configured-by text, initials) in its info block,
// kept in the order the request carries it, ending with the initials field.
// Listed among the plan's changes, each with its block and marked as derived,
// so that nobody finds them changed unannounced.
nlohmann::json recorded_changes(const devices::ModbusBlock& info, const Registers& before,
                                const devices::ModbusReadout& readout, const modbus::ConfigModeRequest& on,
                                std::uint16_t initials_reg) {
    nlohmann::json changes = nlohmann::json::array();
    // The record's initials offset is given in bytes, and halving it counts registers. Subtracting
    // that from the initials register gives the record's first register: initials at register 40
    // with an offset of 10 registers put the record at register 30.
    constexpr std::uint16_t initials_at = modbus::config_record_initials_at / 2;
    // An initials register below the offset would underflow the unsigned start, so no derived
    // changes are listed.
    if (initials_reg < initials_at) return changes;
    const std::uint16_t record_start = initials_reg - initials_at;
    Registers after = before;
    const auto& record = on.payload();
    // Each register of the record takes two payload bytes, high byte first. Registers outside the
    // info block's range are skipped, so only the part of the record this block shows is
    // simulated.
    for (std::uint16_t i = 0; i < modbus::config_record_size / 2; ++i) {
        const std::uint16_t reg = record_start + i;
        if (reg < info.start || reg >= info.start + after.size()) continue;
        after[reg - info.start] = static_cast<std::uint16_t>(record[2 * i] << 8 | record[2 * i + 1]);
    }
    // Secrets stay hidden in this decode, matching the readout it is compared with.
    auto decoded = info.decode(after, false);
    if (!decoded) return changes;
    for (auto change : changes_json(readout, *decoded)) {
        change["block"] = info.id;
        change["derived"] = true;
        changes.push_back(std::move(change));
    }
    return changes;
}

Task<Result<BlockRead>> read_block(Reader& reader, const devices::ModbusDevice& device,
                                   const devices::ModbusBlock& block, bool reveal_secrets) {
    // The request is built for the device's slave address; a block that cannot form one fails as a
    // device error before anything is sent.
    auto request = block.read_request(device.slave);
    if (!request) co_return std::unexpected(FlowError::device(request.error().message()));
    QELVA_AWAIT(registers, reader.mb(*request));
    auto readout = block.decode(*registers, reveal_secrets);
    if (!readout) co_return std::unexpected(FlowError::device(readout.error().text()));
    co_return BlockRead{std::move(*registers), std::move(*readout)};
}

// Whether the device still holds the block the plan was made from.
Task<Result<bool>> unchanged_since_plan(Reader& reader, const MbPlan& plan) {
    QELVA_AWAIT(current, read_block(reader, *plan.device, *plan.block, false));
    // Raw registers are compared, not decoded values, so any difference anywhere in the block
    // refuses the commit.
    co_return current->registers == plan.before;
}

// Sends one request and checks its answer; the error is the reason text.
template <class Request>
Task<std::expected<void, std::string>> send_checked(core::Io io, Request request, core::Secrets secrets) {
    Bytes bytes = request.encode();
    // The expectation holds its own copy of the request, whose answer_len judges the received
    // bytes for the exchange.
    core::Expectation expectation = [request](std::span<const std::uint8_t> got) { return request.answer_len(got); };
    auto answer = co_await mb_transact(io, std::move(bytes), std::move(expectation), std::move(secrets));
    if (!answer) co_return std::unexpected(answer.error().message());
    if (auto checked = request.parse_response(*answer); !checked) co_return std::unexpected(checked.error().message());
    co_return std::expected<void, std::string>{};
}

// A device that does not answer, answers damaged, or says it is busy
// restarting (exception 0x07) is polled again until the budget is spent.
bool still_restarting(const modbus::ResponseError& error) {
    if (error.damaged_transfer()) return true;
    const auto* exception = std::get_if<modbus::SlaveException>(&error.kind);
    // Any other slave exception and any other error end the polling at once with their message.
    return exception && exception->code == 0x07;
}

Task<std::expected<Registers, std::string>> read_back_when_ready(core::Io io, MbPlan plan) {
    auto request = plan.block->read_request(plan.device->slave);
    if (!request) co_return std::unexpected(request.error().message());
    // The device's settle time is waited out first and counts against the budget, so elapsed
    // starts at settle_ms rather than zero.
    if (auto slept = co_await io.sleep(plan.settle_ms); !slept) co_return std::unexpected(slept.error().message());
    std::uint64_t elapsed = plan.settle_ms;
    // Each attempt is charged its full timeout plus recovery time, whether it timed out or
    // answered early, so elapsed is counted rather than measured.
    const std::uint64_t attempt_ms = modbus_timeout_ms + modbus_recovery_ms;
    for (;;) {
        const modbus::ReadRequest read = *request;
        Bytes bytes = read.encode();
        core::Expectation expectation = [read](std::span<const std::uint8_t> got) { return read.answer_len(got); };
        core::Secrets secrets = secrets_of(*plan.device, read);
        auto answer = co_await mb_transact(io, std::move(bytes), std::move(expectation), std::move(secrets));
        if (!answer) co_return std::unexpected(answer.error().message());
        auto registers = read.parse_response(*answer);
        if (registers) co_return std::move(*registers);
        if (!still_restarting(registers.error())) co_return std::unexpected(registers.error().message());
        elapsed += attempt_ms;
        // Before pausing, the loop checks that a pause plus one more full attempt still fits the
        // budget, and gives up now rather than overshoot. With 600 ms attempts, when elapsed has
        // reached 9000 ms the sum 9000 + 600 + 500 stays within 15000, so it pauses and tries
        // again.
        if (elapsed + attempt_ms + mb_ready_pause_ms > mb_ready_budget_ms) {
            co_return std::unexpected(std::string("device not ready 15 s after writing"));
        }
        if (auto noted = co_await io.note("device not ready yet, trying again"); !noted) {
            co_return std::unexpected(noted.error().message());
        }
        if (auto slept = co_await io.sleep(mb_ready_pause_ms); !slept) co_return std::unexpected(slept.error().message());
        elapsed += mb_ready_pause_ms;
    }
}

// The configuration-mode requests that frame a write of a device that has
// that mode, signed with the tool, the date and the initials the device
// holds, and carrying its password, with what they make the device record
// about this configuration (recorded_changes); no requests without the mode
// or without a write request.
struct ModeFraming {
    std::optional<ModeRequests> requests;
    nlohmann::json recorded = nlohmann::json::array();
};

Task<Result<ModeFraming>> mode_requests(Reader& reader, const devices::ModbusDevice& device,
                                                        std::string tool, std::uint8_t day, std::uint8_t month,
                                                        std::uint16_t year, bool writes) {
    // There is no framing when the device has no write settings or no configuration mode, or when
    // no telegram would be sent; the plan then has no mode requests and no derived changes.
    if (!device.write || !device.write->config_mode || !writes) co_return ModeFraming{};
    const devices::ModbusBlock* ident = device.block(device.identification.block);
    if (!ident) co_return std::unexpected(FlowError::device("unknown block '" + device.identification.block + "'"));
    // The identification block is read with secrets revealed only to take the password from it;
    // this readout goes nowhere else.
    QELVA_AWAIT(secrets, read_block(reader, device, *ident, true));
    const auto password_at = device.config_password();
    const std::string password = password_at ? text_of(secrets->readout, password_at->field->id) : std::string();
    const auto initials_at = device.config_initials();
    if (!initials_at) co_return std::unexpected(FlowError::device("no info block for the initials"));
    QELVA_AWAIT(info_read, read_block(reader, device, *initials_at->block, false));
    const std::string initials = text_of(info_read->readout, initials_at->field->id);
    // The date packs the day into the low byte, the month into the next byte and the year into the
    // upper 16 bits; day 5 and month 3 give 0x0305 in the low half.
    const std::uint32_t date = std::uint32_t{day} | std::uint32_t{month} << 8 | std::uint32_t{year} << 16;
    // The tool name is cut to configured_by_length characters; a shorter name is kept whole.
    const std::string configured_by = tool.substr(0, configured_by_length);
    // Both requests are built before either is checked, and both must build. The off request
    // carries the same date, text, initials and password as the on request.
    auto on = modbus::ConfigModeRequest::make(device.slave, modbus::config_mode_on, date, configured_by, initials,
                                              password);
    auto off = modbus::ConfigModeRequest::make(device.slave, modbus::config_mode_off, date, configured_by, initials,
                                               password);
    if (!on) co_return std::unexpected(FlowError::device("configuration mode: " + on.error().message()));
    if (!off) co_return std::unexpected(FlowError::device("configuration mode: " + off.error().message()));
    nlohmann::json recorded =
        recorded_changes(*initials_at->block, info_read->registers, info_read->readout, *on, initials_at->field->reg);
    co_return ModeFraming{ModeRequests{std::move(*on), std::move(*off)}, std::move(recorded)};
}

// The registers of a backup, high byte first in the file.
Registers registers_of(const Bytes& bytes) {
    Registers registers;
    // Two bytes make one register, high byte first. An odd trailing byte is dropped, so the bytes
    // 12 34 56 give the single register 0x1234.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        registers.push_back(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return registers;
}

// Read-only fields keep what the device holds: it keeps them about itself.
void keep_read_only(const devices::ModbusBlock& block, const Registers& device, Registers& restored) {
    for (const devices::ModbusField& field : block.fields) {
        // Fields that start before the block are skipped, because their offset would be negative.
        if (!field.read_only || field.reg < block.start) continue;
        const std::size_t first = field.reg - block.start;
        if (field.kind.type == devices::ModbusFieldType::bits) {
            // A bits field takes its masked bits from the device and the rest from the backup:
            // mask 0x00F0, backup 0x1234 and device 0xABCD give 0x12C4.
            if (first >= restored.size()) continue;
            const std::uint16_t mask = field.kind.mask;
            restored[first] = static_cast<std::uint16_t>((restored[first] & ~mask) | (device[first] & mask));
            continue;
        }
        // Other fields copy their whole width from the device, clipped to the backup's length so a
        // short backup is not extended.
        for (std::size_t i = first; i < std::min<std::size_t>(first + field.kind.width(), restored.size()); ++i) {
            restored[i] = device[i];
        }
    }
}

}  // namespace

core::FlowTask prepare_write_mb(core::Io io, const devices::ModbusDevice& device, WriteOptions options,
                                PlanSink keep) {
    // Identification runs with this device as the only candidate, before the block is checked or
    // read.
    Candidates only{Dev(device)};
    QELVA_AWAIT(found, identify(io, std::move(only)));
    QELVA_AWAIT(noted, io.note("prepare write: " + device.id + " block " + options.block));
    if (!device.write) co_return std::unexpected(FlowError::device("device '" + device.id + "' cannot be written"));
    const devices::ModbusBlock* block = device.block(options.block);
    if (!block) co_return std::unexpected(FlowError::device("unknown block '" + options.block + "'"));
    if (!block->writable) {
        co_return std::unexpected(FlowError::device("block '" + options.block + "' cannot be written"));
    }

    Reader reader(io, device);
    QELVA_AWAIT(before, read_block(reader, device, *block, false));
    // Settings are applied one by one to a copy of the read registers. That way before stays the
    // device's image, and the first refused value ends planning.
    Registers after = before->registers;
    for (const auto& [field, text] : options.sets) {
        if (auto set = block->set(after, field, text); !set) {
            co_return std::unexpected(FlowError::device(set.error().text()));
        }
    }
    auto new_values = block->decode(after, false);
    if (!new_values) co_return std::unexpected(FlowError::device(new_values.error().text()));
    // Telegrams are derived from the difference between before and after; when there are none,
    // mode_requests below returns no framing.
    auto telegrams = block->write_requests(device.slave, before->registers, after);
    if (!telegrams) co_return std::unexpected(FlowError::device(telegrams.error().text()));

    QELVA_AWAIT(mode, mode_requests(reader, device, options.tool, options.day, options.month, options.year,
                                    !telegrams->empty()));
    MbPlan plan;
    plan.mode = std::move(mode->requests);
    plan.changes = changes_json(before->readout, *new_values);
    // Derived changes are appended after the requested ones, so the user's own changes come first
    // in the list.
    plan.changes.insert(plan.changes.end(), mode->recorded.begin(), mode->recorded.end());
    plan.before = std::move(before->registers);
    plan.after = std::move(after);
    plan.telegrams = std::move(*telegrams);
    // The plan keeps pointers to the device and block, so those objects must outlive the plan
    // until it is committed.
    plan.device = &device;
    plan.block = block;
    plan.settle_ms = device.write->settle_ms;
    co_return hand_over(std::move(plan), keep);
}

core::FlowTask prepare_restore_mb(core::Io io, const devices::ModbusDevice& device, RestoreOptions options,
                                  PlanSink keep) {
    // The file is judged by its name and length before the line is touched.
    auto target = restored_block(device, options);
    if (!target) co_return std::unexpected(std::move(target.error()));
    const devices::ModbusBlock& block = **target;
    const std::string file = backup_file_name(options.file);

    Candidates only{Dev(device)};
    QELVA_AWAIT(found, identify(io, std::move(only)));
    QELVA_AWAIT(noted, io.note("prepare restore: " + device.id + " block " + block.id + " from " + file));
    Reader reader(io, device);
    QELVA_AWAIT(before, read_block(reader, device, block, false));
    // The backup becomes the target image. Read-only fields then take the device's current values,
    // so they produce no write telegrams.
    Registers after = registers_of(options.bytes);
    keep_read_only(block, before->registers, after);
    auto restored = block.decode(after, false);
    // The restored image must decode like any planned one, so a backup the block rejects fails
    // before any write.
    if (!restored) co_return std::unexpected(FlowError::device(restored.error().text()));
    auto telegrams = block.write_requests(device.slave, before->registers, after);
    if (!telegrams) co_return std::unexpected(FlowError::device(telegrams.error().text()));
    QELVA_AWAIT(mode, mode_requests(reader, device, options.tool, options.day, options.month, options.year,
                                    !telegrams->empty()));

    MbPlan plan;
    plan.mode = std::move(mode->requests);
    plan.changes = changes_json(before->readout, *restored);
    plan.changes.insert(plan.changes.end(), mode->recorded.begin(), mode->recorded.end());
    plan.before = std::move(before->registers);
    plan.after = std::move(after);
    plan.telegrams = std::move(*telegrams);
    plan.device = &device;
    plan.block = &block;
    plan.settle_ms = device.write->settle_ms;
    plan.restore = RestoreFacts{file, false};
    co_return hand_over(std::move(plan), keep);
}

core::FlowTask commit_write_mb(core::Io io, MbPlan plan) {
    Reader reader(io, *plan.device);
    // begin_commit runs the shared opening; unchanged_since_plan is the re-read it awaits, done
    // through this same reader.
    QELVA_AWAIT(begun, begin_commit(io, plan, unchanged_since_plan(reader, plan)));

    // From here on the first failure is the write error; the mode-off request
    // and the read-back still run, so the device leaves its configuration
    // mode and the state is known.
    std::optional<std::string> write_error;
    // mode_on starts true, so a device without configuration mode goes straight to the telegrams;
    // a failed mode-on request skips all of them.
    bool mode_on = true;
    if (plan.mode) {
        const core::Secrets secrets = secrets_of(plan.mode->on);
        if (auto sent = co_await send_checked(io, plan.mode->on, secrets); !sent) {
            write_error = "configuration mode: " + sent.error();
            mode_on = false;
        }
    }
    if (mode_on) {
        const std::size_t n = plan.telegrams.size();
        // Telegrams go out in plan order, and the first failure stops the rest without a retry.
        // The error names its position, count and start register, so the second of three failing
        // reads as FC16 2 of 3.
        for (std::size_t i = 0; i < n; ++i) {
            const modbus::WriteRegistersRequest& telegram = plan.telegrams[i];
            const core::Secrets secrets = secrets_of(*plan.device, telegram);
            if (auto sent = co_await send_checked(io, telegram, secrets); !sent) {
                write_error = "FC16 " + std::to_string(i + 1) + " of " + std::to_string(n) + " (HR " +
                              std::to_string(telegram.start()) + ") failed: " + sent.error();
                break;
            }
        }
    }
    // Mode-off is sent even after a failure, including a failed mode-on. Its own failure is
    // reported only when nothing failed before it.
    if (plan.mode) {
        const core::Secrets secrets = secrets_of(plan.mode->off);
        if (auto sent = co_await send_checked(io, plan.mode->off, secrets); !sent && !write_error) {
            write_error = "configuration mode: " + sent.error();
        }
    }

    // The read-back runs whatever happened, so even a failed write reports the state the device
    // shows afterwards.
    auto read_back = co_await read_back_when_ready(io, plan);
    if (write_error) {
        core::DeviceState state =
            read_back ? state_of(plan, *read_back) : core::DeviceState::unknown(read_back.error());
        co_return std::unexpected(FlowError::write_failed(*write_error, std::move(state)));
    }
    if (!read_back) {
        co_return std::unexpected(FlowError::write_failed("written, but the read-back failed: " + read_back.error(),
                                                          core::DeviceState::unknown(read_back.error())));
    }
    core::DeviceState state = state_of(plan, *read_back);
    // Even when every telegram succeeded, the commit fails here unless state_of judges the
    // read-back as Written.
    if (state.code() != core::DeviceState::Code::Written) {
        co_return std::unexpected(FlowError::write_failed("read-back differs from the plan", std::move(state)));
    }
    // A failure to note this is ignored, because the write is already verified.
    auto noted = co_await io.note("written and verified");
    (void)noted;
    co_return nlohmann::json{{"verified", true}, {"written", true}};
}

}  // namespace qelva::flows
