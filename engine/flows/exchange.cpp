#include "engine/flows/exchange.hpp"

#include "engine/core/hex.hpp"

namespace qelva::flows {

Task<Result<void>> open(core::Io io, devices::SerialSettings serial) {
    auto opened = co_await io.open(serial.baud_rate, serial.rts, serial.dtr);
    if (!opened) co_return std::unexpected(io_error(std::move(opened.error())));
    auto slept = co_await io.sleep(settle_after_open_ms);
    if (!slept) co_return std::unexpected(io_error(std::move(slept.error())));
    auto discarded = co_await io.discard();
    if (!discarded) co_return std::unexpected(io_error(std::move(discarded.error())));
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

Task<Result<Bytes>> pr_read(core::Io io, pr::ReadRequest request) {
    core::Expectation expectation = [request](std::span<const std::uint8_t> got) { return request.answer_len(got); };
    auto answer = co_await io.transact(request.encode(), pr_timeout_ms, std::move(expectation));
    if (!answer) co_return std::unexpected(io_error(std::move(answer.error())));
    auto data = request.parse_response(*answer);
    if (!data) {
        std::string message = describe(request) + ": " + data.error().message();
        co_return std::unexpected(data.error().damaged_transfer() ? FlowError::transfer(std::move(message))
                                                                  : FlowError::device(std::move(message)));
    }
    co_return std::move(*data);
}

Task<Result<Registers>> mb_read(core::Io io, modbus::ReadRequest request) {
    core::Expectation expectation = [request](std::span<const std::uint8_t> got) { return request.answer_len(got); };
    auto answer = co_await io.transact(request.encode(), modbus_timeout_ms, std::move(expectation));
    if (!answer) co_return std::unexpected(io_error(std::move(answer.error())));
    // The device needs its pause after any answer, a broken or missing one too.
    auto slept = co_await io.sleep(modbus_recovery_ms);
    if (!slept) co_return std::unexpected(io_error(std::move(slept.error())));
    auto values = request.parse_response(*answer);
    if (!values) {
        std::string message = describe(request) + ": " + values.error().message();
        co_return std::unexpected(values.error().damaged_transfer() ? FlowError::transfer(std::move(message))
                                                                    : FlowError::device(std::move(message)));
    }
    co_return std::move(*values);
}

Task<Result<Bytes>> mb_transact(core::Io io, Bytes request, core::Expectation expectation) {
    auto answer = co_await io.transact(std::move(request), modbus_timeout_ms, std::move(expectation));
    if (!answer) co_return std::unexpected(io_error(std::move(answer.error())));
    auto slept = co_await io.sleep(modbus_recovery_ms);
    if (!slept) co_return std::unexpected(io_error(std::move(slept.error())));
    co_return std::move(*answer);
}

}  // namespace qelva::flows
