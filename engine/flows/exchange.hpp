#pragma once
// The exchanges every flow is made of: opening the line for a device, one PR
// read, one Modbus read, one raw Modbus exchange with the device's recovery
// pause, and repeating an exchange. This is the one place where telegram
// errors become flow errors: a missing, short or damaged answer is
// "transfer" (the line's fault, worth another try), any other wrong answer
// is "device", and a step the host could not carry out is "io".
//
// All operations are tasks to be awaited at once by a flow running on `io`.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/modbus_rtu.hpp"
#include "engine/core/pr.hpp"
#include "engine/core/session.hpp"
#include "engine/devices/description.hpp"

namespace qelva::flows {

using core::Bytes;
using core::FlowError;
using core::Result;
using core::Task;
using Registers = std::vector<std::uint16_t>;

// Time-outs and pauses of the exchanges, in milliseconds.
inline constexpr std::uint32_t settle_after_open_ms = 300;
inline constexpr std::uint32_t pr_timeout_ms = 300;
inline constexpr std::uint32_t modbus_timeout_ms = 1000;
// A Modbus device needs this long after every answer before it listens again.
inline constexpr std::uint32_t modbus_recovery_ms = 100;

// An `Io` failure as the flow error it ends a flow with.
inline FlowError io_error(core::IoError error) { return FlowError::io(std::move(error)); }
// What QELVA_AWAIT ends a flow task with: an `Io` failure as "io", a flow error as it is.
inline FlowError as_flow_error(core::IoError error) { return io_error(std::move(error)); }
inline FlowError as_flow_error(FlowError error) { return error; }

// Awaits `expr` (an `Io` operation or a task of a Result) into a new variable
// `name`; when it failed, the flow task ends at once with its error, an `Io`
// failure as "io". The one form of the "await, check, return the error"
// lines, so that a flow reads as the steps it takes.
#define QELVA_AWAIT(name, expr) \
    auto name = co_await (expr);  \
    if (!name) co_return std::unexpected(::qelva::flows::as_flow_error(std::move(name.error())))

// Open the line with the device's settings, let it settle, drop stale input.
Task<Result<void>> open(core::Io io, devices::SerialSettings serial);

// Every exchange names the bytes that carry a secret (secrets.hpp), which the
// host keeps out of its trace. A CRC mismatch of an answer that carries one
// is reported without the two CRCs, which would give it away just the same.

// One PR read exchange: the data bytes, or "io", "transfer" (length, CRC) or
// "device" (wrong echo), the latter two with "Loc {l} @0x{a} ({n} B): ...".
Task<Result<Bytes>> pr_read(core::Io io, pr::ReadRequest request, core::Secrets secrets);

// One Modbus read exchange followed by the recovery pause: the register
// values, or "io", "transfer" (length, CRC) or "device" (any other wrong
// answer), the latter two with "{function} {start} x{count}: ...".
Task<Result<Registers>> mb_read(core::Io io, modbus::ReadRequest request, core::Secrets secrets);

// One Modbus exchange of ready-made telegram bytes followed by the recovery
// pause; the answer is returned unchecked. Fails only with "io".
Task<Result<Bytes>> mb_transact(core::Io io, Bytes request, core::Expectation expectation, core::Secrets secrets);

// The prefix of PR and Modbus read messages: "Loc 3 @0x1C (2 B)",
// "HoldingRegisters 1299 x38".
std::string describe(const pr::ReadRequest& request);
std::string describe(const modbus::ReadRequest& request);

// Runs `exchange()` (a callable returning a task of a Result) up to `count`
// times (at least once): stops at the first success or "io" error; any
// other error is kept and the next try follows at once. After the last
// failed try the result is its error.
template <class Make>
    requires std::invocable<Make&>
auto tries(unsigned count, Make exchange) -> std::invoke_result_t<Make&> {
    std::optional<FlowError> last;
    unsigned done = 0;
    do {
        auto result = co_await exchange();
        if (result || result.error().code() == core::ErrorCode::Io) co_return result;
        last.emplace(std::move(result.error()));
    } while (++done < count);
    co_return std::unexpected(std::move(*last));
}

}  // namespace qelva::flows
