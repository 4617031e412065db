#pragma once
// The errors in which `Io` operations and flows end. A flow ends with exactly
// one `FlowError`; its code tells the user interface whose fault it was and
// so what the user should do next: "io" (the host could not carry a step
// out), "transfer" (the line lost or damaged an answer), "device" (the device
// answered, but wrongly), "noDevice" (identification found nothing), and the
// refusals and failures of the write flows.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/step.hpp"

namespace qelva::core {

// One failed `Io` operation: the host reported a failure (its text is the
// message, unchanged), or it answered with a reply that does not fit the step.
class IoError {
public:
    static IoError failed(std::string text) { return IoError(std::move(text)); }
    static IoError mismatch(Reply reply) { return IoError(std::move(reply)); }

    // True when the host reported the failure itself (reply "failed").
    bool host_failure() const { return std::holds_alternative<std::string>(what_); }
    std::string message() const;

private:
    explicit IoError(std::variant<std::string, Reply> what) : what_(std::move(what)) {}
    std::variant<std::string, Reply> what_;
};

// The state a device is left in after a failed write.
class DeviceState {
public:
    enum class Code { Unchanged, Written, Mixed, Unknown };

    static DeviceState unchanged() { return DeviceState(Code::Unchanged, {}); }
    static DeviceState written() { return DeviceState(Code::Written, {}); }
    static DeviceState mixed() { return DeviceState(Code::Mixed, {}); }
    // The region could not be read back; `reason` says why.
    static DeviceState unknown(std::string reason) { return DeviceState(Code::Unknown, std::move(reason)); }

    Code code() const { return code_; }
    // "unchanged", "written", "mixed" or "unknown".
    std::string_view code_name() const;
    // The text shown after "; device: " in a write failure.
    std::string text() const;
    const std::string& reason() const { return reason_; }

private:
    DeviceState(Code code, std::string reason) : code_(code), reason_(std::move(reason)) {}
    Code code_;
    std::string reason_;
};

enum class ErrorCode {
    Io,
    Transfer,
    Device,
    NoDevice,
    SilActive,
    SilChange,
    ChangedSincePlan,
    CorruptBlock,
    BackupFailed,
    WriteFailed,
    BackupMismatch,
    BackupCorrupt,
};

// "io", "transfer", "device", "noDevice", "silActive", ...
std::string_view code_name(ErrorCode code);

struct NoDeviceEntry;

class FlowError {
public:
    static FlowError io(IoError error);
    static FlowError transfer(std::string text);
    static FlowError device(std::string text);
    // Identification tried these devices and none of them is on the line.
    static FlowError no_device(std::vector<NoDeviceEntry> tried);
    // Refusals before anything is written.
    static FlowError corrupt_block(std::string_view block);
    static FlowError sil_active();
    static FlowError sil_change();
    static FlowError changed_since_plan();
    static FlowError backup_failed(std::string_view reason);
    // Refusals of a backup to restore: it does not fit the device (`why`
    // says how), or its own structure CRC is wrong.
    static FlowError backup_mismatch(std::string why);
    static FlowError backup_corrupt(std::string_view file, std::string_view block);
    // A write went wrong after the first write telegram: `message` says what,
    // `state` what the device holds now.
    static FlowError write_failed(std::string message, DeviceState state);

    ErrorCode code() const { return code_; }
    std::string_view code_name() const { return core::code_name(code_); }
    std::string message() const;

    const IoError* io_error() const { return io_ ? &*io_ : nullptr; }
    const std::vector<NoDeviceEntry>& tried() const { return tried_; }
    const std::optional<DeviceState>& state() const { return state_; }

private:
    FlowError(ErrorCode code, std::string text);  // defined where NoDeviceEntry is complete

    ErrorCode code_;
    std::string text_;
    std::optional<IoError> io_;
    std::vector<NoDeviceEntry> tried_;
    std::optional<DeviceState> state_;
};

struct NoDeviceEntry {
    std::string device;
    FlowError error;
};

}  // namespace qelva::core
