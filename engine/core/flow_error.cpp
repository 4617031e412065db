/*
 * Gives the engine's error types their texts. Each FlowError factory sets a code and a ready text.
 * The factories io, no_device and write_failed also fill the one optional member that message()
 * later reads for that code. Because the constructor is private, the factories are the only way to
 * make a FlowError.
 */
#include "engine/core/flow_error.hpp"

namespace qelva::core {

// A host failure's text is passed on unchanged; a mismatched reply is described by Reply::describe
// inside a fixed sentence.
std::string IoError::message() const {
    if (const auto* text = std::get_if<std::string>(&what_)) return *text;
    return "driver answered " + std::get<Reply>(what_).describe() + ", which does not fit";
}

// Every enumerator has a case; the final empty return is reached only by a value outside the
// enumeration.
std::string_view DeviceState::code_name() const {
    switch (code_) {
        case Code::Unchanged: return "unchanged";
        case Code::Written: return "written";
        case Code::Mixed: return "mixed";
        case Code::Unknown: return "unknown";
    }
    return {};
}

std::string DeviceState::text() const {
    switch (code_) {
        case Code::Unchanged: return "unchanged (as before)";
        case Code::Written: return "written as planned";
        case Code::Mixed: return "partly written: restore the previous configuration";
        // Only the Unknown state carries a reason: unknown("timeout") gives "unknown, read-back
        // failed (timeout): check the device".
        case Code::Unknown: return "unknown, read-back failed (" + reason_ + "): check the device";
    }
    return {};
}

// These names are the codes the user interface sees, so they must stay in step with ErrorCode when
// it grows.
std::string_view code_name(ErrorCode code) {
    switch (code) {
        case ErrorCode::Io: return "io";
        case ErrorCode::Transfer: return "transfer";
        case ErrorCode::Device: return "device";
        case ErrorCode::NoDevice: return "noDevice";
        case ErrorCode::SilActive: return "silActive";
        case ErrorCode::SilChange: return "silChange";
        case ErrorCode::ChangedSincePlan: return "changedSincePlan";
        case ErrorCode::CorruptBlock: return "corruptBlock";
        case ErrorCode::BackupFailed: return "backupFailed";
        case ErrorCode::WriteFailed: return "writeFailed";
        case ErrorCode::BackupMismatch: return "backupMismatch";
        case ErrorCode::BackupCorrupt: return "backupCorrupt";
    }
    return {};
}

FlowError::FlowError(ErrorCode code, std::string text) : code_(code), text_(std::move(text)) {}

FlowError FlowError::io(IoError error) {
    // The text is left empty because message() takes it from the IoError instead.
    FlowError e(ErrorCode::Io, {});
    e.io_.emplace(std::move(error));
    return e;
}

FlowError FlowError::transfer(std::string text) { return FlowError(ErrorCode::Transfer, std::move(text)); }

FlowError FlowError::device(std::string text) { return FlowError(ErrorCode::Device, std::move(text)); }

FlowError FlowError::no_device(std::vector<NoDeviceEntry> tried) {
    FlowError e(ErrorCode::NoDevice, {});
    e.tried_ = std::move(tried);
    return e;
}

FlowError FlowError::corrupt_block(std::string_view block) {
    return FlowError(ErrorCode::CorruptBlock,
                     "structure CRC of block '" + std::string(block) + "' as read is wrong: not writing");
}

FlowError FlowError::sil_active() {
    return FlowError(ErrorCode::SilActive, "SIL is active on this device: not writing");
}

FlowError FlowError::sil_change() { return FlowError(ErrorCode::SilChange, "changing enableSil is refused"); }

FlowError FlowError::changed_since_plan() {
    return FlowError(ErrorCode::ChangedSincePlan,
                     "the device changed since the plan was made: not writing, plan again");
}

FlowError FlowError::backup_failed(std::string_view reason) {
    return FlowError(ErrorCode::BackupFailed, "backup not stored (" + std::string(reason) + "): not writing");
}

FlowError FlowError::backup_mismatch(std::string why) {
    return FlowError(ErrorCode::BackupMismatch, std::move(why) + ": not restoring");
}

FlowError FlowError::backup_corrupt(std::string_view file, std::string_view block) {
    return FlowError(ErrorCode::BackupCorrupt, "structure CRC of block '" + std::string(block) + "' in " +
                                                   std::string(file) + " is wrong: not restoring");
}

// write_failed("timeout", DeviceState::mixed()) reads "timeout; device: partly written: restore
// the previous configuration".
FlowError FlowError::write_failed(std::string message, DeviceState state) {
    FlowError e(ErrorCode::WriteFailed, std::move(message));
    e.state_.emplace(std::move(state));
    return e;
}

// Only Io, NoDevice and WriteFailed build their text here; every other code returns the text its
// factory stored.
std::string FlowError::message() const {
    switch (code_) {
        case ErrorCode::Io: return io_->message();
        case ErrorCode::NoDevice: {
            std::string list;
            // Each entry's error is itself a FlowError, so its message is built the same way.
            // Entries A and B give "no known device found (A: ...; B: ...)", and an empty list
            // gives empty parentheses.
            for (const NoDeviceEntry& entry : tried_) {
                if (!list.empty()) list += "; ";
                list += entry.device + ": " + entry.error.message();
            }
            return "no known device found (" + list + ")";
        }
        case ErrorCode::WriteFailed: return text_ + "; device: " + state_->text();
        default: return text_;
    }
}

}  // namespace qelva::core
