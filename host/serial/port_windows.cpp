// The Windows side of one open port: a COM port opened without sharing (so
// a second open fails), the line set through its DCB, the modem lines
// through EscapeCommFunction, reads with a time-out through COMMTIMEOUTS.
// The DCB and time-outs found at open are put back at close.
#include <windows.h>

#include <optional>
#include <utility>

#include "host/serial/detail/wide_text_windows.hpp"
#include "host/serial/detail/windows_ids.hpp"
#include "host/serial/port.hpp"

namespace qelva::serial {
namespace {

Error last_error() { return system_error(static_cast<int>(::GetLastError())); }

// Read settings that return at once with what has arrived, and ones that
// wait up to `ms` for the first byte of a one-byte read. Both mean the same
// on Windows and under Wine, unlike the "first byte or time-out" triple
// (MAXDWORD, MAXDWORD, ms), which Wine treats as a plain total time-out.
COMMTIMEOUTS return_at_once() { return COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0}; }
COMMTIMEOUTS wait_first_byte(DWORD ms) { return COMMTIMEOUTS{0, 0, ms == 0 ? 1 : ms, 0, 0}; }

class WindowsPort final : public Port {
public:
    WindowsPort(std::string name, HANDLE handle) : name_(std::move(name)), handle_(handle) {}

    ~WindowsPort() override {
        if (found_state_) ::SetCommState(handle_, &*found_state_);
        if (found_timeouts_) ::SetCommTimeouts(handle_, &*found_timeouts_);
        ::CloseHandle(handle_);
    }

    const std::string& name() const override { return name_; }

    std::expected<void, Error> set_rts(bool level) override { return set_line(level ? SETRTS : CLRRTS, level, false); }
    std::expected<void, Error> set_dtr(bool level) override { return set_line(level ? SETDTR : CLRDTR, level, true); }

    std::expected<void, Error> clear_input() override {
        if (!::PurgeComm(handle_, PURGE_RXCLEAR | PURGE_RXABORT)) return std::unexpected(last_error());
        return {};
    }

    std::expected<void, Error> write_all(std::span<const std::uint8_t> bytes) override {
        // Generous bound for one stalled write: the bytes' own time on the
        // line plus two seconds.
        const DWORD budget_ms = 2000 + static_cast<DWORD>(bytes.size() * 10'000 / baud_);
        COMMTIMEOUTS timeouts = current_timeouts_;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = budget_ms;
        if (auto set = use_timeouts(timeouts); !set) return set;
        while (!bytes.empty()) {
            DWORD written = 0;
            if (!::WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
                return std::unexpected(last_error());
            }
            if (written == 0) return std::unexpected(system_error(ERROR_TIMEOUT, "write timed out"));
            bytes = bytes.subspan(written);
        }
        // Returns once the driver has sent everything.
        if (!::FlushFileBuffers(handle_)) return std::unexpected(last_error());
        return {};
    }

    std::expected<std::size_t, Error> read(std::span<std::uint8_t> buffer,
                                           std::chrono::milliseconds timeout) override {
        if (buffer.empty()) return 0;
        auto got = read_with(return_at_once(), buffer);
        if (!got || *got > 0 || timeout.count() <= 0) return got;
        // Nothing there yet: wait for one byte, then take what came with it.
        got = read_with(wait_first_byte(static_cast<DWORD>(timeout.count())), buffer.first(1));
        if (!got || *got == 0 || buffer.size() == 1) return got;
        auto more = read_with(return_at_once(), buffer.subspan(1));
        if (!more) return more;
        return 1 + *more;
    }

    // The line: baud rate, 8N1, no flow control, DTR at its level from the
    // first moment the settings apply, RTS raised as other systems raise it
    // at open (the link sets it next).
    std::expected<void, Error> configure(std::uint32_t baud, bool dtr) {
        DCB state{};
        state.DCBlength = sizeof state;
        if (!::GetCommState(handle_, &state)) return std::unexpected(last_error());
        found_state_ = state;
        state.BaudRate = baud;
        state.fBinary = TRUE;
        state.fParity = FALSE;
        state.ByteSize = 8;
        state.Parity = NOPARITY;
        state.StopBits = ONESTOPBIT;
        state.fOutxCtsFlow = FALSE;
        state.fOutxDsrFlow = FALSE;
        state.fDsrSensitivity = FALSE;
        state.fOutX = FALSE;
        state.fInX = FALSE;
        state.fErrorChar = FALSE;
        state.fNull = FALSE;
        state.fAbortOnError = FALSE;
        state.fDtrControl = dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        state.fRtsControl = RTS_CONTROL_ENABLE;
        if (!::SetCommState(handle_, &state)) return std::unexpected(last_error());
        state_ = state;
        baud_ = baud;

        COMMTIMEOUTS timeouts{};
        if (!::GetCommTimeouts(handle_, &timeouts)) return std::unexpected(last_error());
        found_timeouts_ = timeouts;
        current_timeouts_ = timeouts;
        return use_timeouts(return_at_once());
    }

private:
    std::expected<void, Error> use_timeouts(const COMMTIMEOUTS& timeouts) {
        const auto same = [](const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
            return a.ReadIntervalTimeout == b.ReadIntervalTimeout &&
                   a.ReadTotalTimeoutMultiplier == b.ReadTotalTimeoutMultiplier &&
                   a.ReadTotalTimeoutConstant == b.ReadTotalTimeoutConstant &&
                   a.WriteTotalTimeoutMultiplier == b.WriteTotalTimeoutMultiplier &&
                   a.WriteTotalTimeoutConstant == b.WriteTotalTimeoutConstant;
        };
        if (timeouts_set_ && same(timeouts, current_timeouts_)) return {};
        COMMTIMEOUTS copy = timeouts;
        if (!::SetCommTimeouts(handle_, &copy)) return std::unexpected(last_error());
        current_timeouts_ = timeouts;
        timeouts_set_ = true;
        return {};
    }

    std::expected<std::size_t, Error> read_with(COMMTIMEOUTS timeouts, std::span<std::uint8_t> buffer) {
        // Only the read time-outs change here; the write budget stays.
        timeouts.WriteTotalTimeoutMultiplier = current_timeouts_.WriteTotalTimeoutMultiplier;
        timeouts.WriteTotalTimeoutConstant = current_timeouts_.WriteTotalTimeoutConstant;
        if (auto set = use_timeouts(timeouts); !set) return std::unexpected(set.error());
        DWORD got = 0;
        // A port whose device went away fails here (ERROR_ACCESS_DENIED,
        // ERROR_BAD_COMMAND or similar from the driver).
        if (!::ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return std::unexpected(last_error());
        }
        return static_cast<std::size_t>(got);
    }

    // EscapeCommFunction is the direct way; a driver that does not take it
    // (Wine's on a pseudo-terminal, some virtual port drivers) still sets
    // the line from the DCB's control field, which Windows honours as well.
    std::expected<void, Error> set_line(DWORD function, bool level, bool dtr) {
        if (::EscapeCommFunction(handle_, function)) {
            remember_line(level, dtr);
            return {};
        }
        const DWORD code = ::GetLastError();
        if (code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
            return std::unexpected(system_error(static_cast<int>(code)));
        }
        DCB state = state_;
        if (dtr) {
            state.fDtrControl = level ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        } else {
            state.fRtsControl = level ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        }
        if (!::SetCommState(handle_, &state)) return std::unexpected(last_error());
        state_ = state;
        return {};
    }

    // Keeps the DCB in step, so that a later SetCommState does not undo a
    // line set through EscapeCommFunction.
    void remember_line(bool level, bool dtr) {
        if (dtr) {
            state_.fDtrControl = level ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
        } else {
            state_.fRtsControl = level ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
        }
    }

    std::string name_;
    HANDLE handle_;
    std::uint32_t baud_ = 9600;
    DCB state_{};
    COMMTIMEOUTS current_timeouts_{};
    bool timeouts_set_ = false;
    std::optional<DCB> found_state_;
    std::optional<COMMTIMEOUTS> found_timeouts_;
};

}  // namespace

std::expected<std::unique_ptr<Port>, Error> open_port(const std::string& name,
                                                      const OpenSettings& settings) {
    if (name.empty()) return std::unexpected(caller_error("no port name given"));
    if (settings.baud == 0) return std::unexpected(caller_error("baud rate must not be 0"));
    const auto path = detail::com_device_path(name);
    if (!path) return std::unexpected(caller_error("not a serial port: " + name + " (COM1, COM2, ...)"));

    // No sharing: a port another program holds fails with access denied.
    const HANDLE handle = ::CreateFileW(detail::wide_from_utf8(*path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
            return std::unexpected(system_error(static_cast<int>(code), port_in_use_text));
        }
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
            return std::unexpected(system_error(static_cast<int>(code), name + ": no such port"));
        }
        return std::unexpected(system_error(static_cast<int>(code)));
    }
    auto port = std::make_unique<WindowsPort>(name, handle);
    if (::GetFileType(handle) != FILE_TYPE_CHAR) return std::unexpected(caller_error("not a serial port"));
    if (auto done = port->configure(settings.baud, settings.dtr); !done) {
        const Error error = done.error();
        // A device that takes no communication settings is no serial port.
        if (error.code == ERROR_INVALID_FUNCTION || error.code == ERROR_NOT_SUPPORTED) {
            return std::unexpected(caller_error("not a serial port"));
        }
        return std::unexpected(error);
    }
    return std::unique_ptr<Port>(std::move(port));
}

}  // namespace qelva::serial
