/*
 * Implements the flow exchanges declared in the header. Each Io step goes through QELVA_AWAIT,
 * which ends the task with an "io" error when that step fails. Read answers are parsed by their
 * request, and a parse failure becomes a flow error through answer_error, prefixed with
 * describe(request). The Modbus exchanges sleep for the recovery pause before they look at the
 * answer.
 */
#include "engine/flows/exchange.hpp"

#include "engine/core/hex.hpp"

namespace qelva::flows {

namespace {

// What was wrong with an answer, as the flow error it ends the exchange with.
template <class Request, class Error>
FlowError answer_error(const Request& request, const Error& error, const core::Secrets& secrets) {
    // The CRC detail is withheld only when the answer carries secret bytes (secrets.rx not empty)
    // and the error is a CRC mismatch; any other error keeps its full message.
    const bool withheld = !secrets.rx.empty() && error.template is<core::CrcMismatch>();
    std::string message = describe(request) + ": " + (withheld ? std::string("CRC mismatch") : error.message());
    // The error's damaged_transfer decides between "transfer" and "device"; the message text is
    // the same in either case.
    return error.damaged_transfer() ? FlowError::transfer(std::move(message)) : FlowError::device(std::move(message));
}

}  // namespace

// The order matters: the line is opened, given settle_after_open_ms to settle, and only then
// cleared, so input that arrives while it settles is also dropped.
Task<Result<void>> open(core::Io io, devices::SerialSettings serial) {
    QELVA_AWAIT(opened, io.open(serial.baud_rate, serial.rts, serial.dtr));
    QELVA_AWAIT(slept, io.sleep(settle_after_open_ms));
    QELVA_AWAIT(discarded, io.discard());
    co_return Result<void>();
}

std::string describe(const pr::ReadRequest& request) {
    return "Loc " + std::to_string(request.location()) + " @0x" + core::hex_digits(request.address()) + " (" +
           std::to_string(request.length()) + " B)";
}

std::string describe(const modbus::ReadRequest& request) {
    return std::string(modbus::name(request.function())) + " " + std::to_string(request.start()) + " x" +
           std::to_string(request.count());
}

Task<Result<Bytes>> pr_read(core::Io io, pr::ReadRequest request, core::Secrets secrets) {
    // The request, captured by copy, decides from the bytes received so far how long its answer
    // is, so the callable does not depend on this coroutine frame.
    core::Expectation expectation = [request](std::span<const std::uint8_t> got) { return request.answer_len(got); };
    QELVA_AWAIT(answer, io.transact(request.encode(), pr_timeout_ms, std::move(expectation), secrets));
    // By this point the transact succeeded, so answer holds bytes that the request now checks.
    auto data = request.parse_response(*answer);
    if (!data) co_return std::unexpected(answer_error(request, data.error(), secrets));
    co_return std::move(*data);
}

Task<Result<Registers>> mb_read(core::Io io, modbus::ReadRequest request, core::Secrets secrets) {
    core::Expectation expectation = [request](std::span<const std::uint8_t> got) { return request.answer_len(got); };
    QELVA_AWAIT(answer, io.transact(request.encode(), modbus_timeout_ms, std::move(expectation), secrets));
    // The device needs its pause after any answer, a broken or missing one too.
    QELVA_AWAIT(slept, io.sleep(modbus_recovery_ms));
    auto values = request.parse_response(*answer);
    if (!values) co_return std::unexpected(answer_error(request, values.error(), secrets));
    co_return std::move(*values);
}

// No parsing here. The caller gets the raw answer after the pause, and only an Io failure ends the
// task early.
Task<Result<Bytes>> mb_transact(core::Io io, Bytes request, core::Expectation expectation, core::Secrets secrets) {
    QELVA_AWAIT(answer, io.transact(std::move(request), modbus_timeout_ms, std::move(expectation), std::move(secrets)));
    QELVA_AWAIT(slept, io.sleep(modbus_recovery_ms));
    co_return std::move(*answer);
}

}  // namespace qelva::flows
