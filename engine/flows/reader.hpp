#pragma once
// The reading context of a flow: its `Io`, the device it reads (whose
// description says which answer bytes are secret) and the number of retries
// made so far. A damaged transfer (a missing, short or broken answer) is
// tried once more after a trace note; a wrong answer from the device and a
// host failure are never retried. PR memory areas are read in pieces the
// device accepts.
//
// The operations are member tasks: await them at once, while the Reader
// (usually a local of the flow) is alive.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/flows/dev.hpp"
#include "engine/flows/exchange.hpp"

namespace qelva::flows {

class Reader {
public:
    Reader(core::Io io, Dev dev) : io_(io), dev_(dev) {}

    core::Io io() const { return io_; }
    unsigned retries() const { return retries_; }

    // Runs `exchange()`; after a "transfer" error counts a retry, notes
    // "retry: {message}" and runs it once more, whose result stands.
    template <class Make>
        requires std::invocable<Make&>
    auto twice(Make exchange) -> std::invoke_result_t<Make&> {
        auto first = co_await exchange();
        if (first || first.error().code() != core::ErrorCode::Transfer) co_return first;
        ++retries_;
        QELVA_AWAIT(noted, io_.note("retry: " + first.error().message()));
        co_return co_await exchange();
    }

    // pr_read with one retry.
    Task<Result<Bytes>> pr(pr::ReadRequest request);
    // mb_read with one retry.
    Task<Result<Registers>> mb(modbus::ReadRequest request);
    // `length` bytes from `address` of `location`, in pieces of at most
    // `piece` bytes (a piece of 0 counts as 1), each read with pr. A length
    // of 0 reads nothing.
    Task<Result<Bytes>> pr_area(std::uint32_t location, std::uint32_t address, std::size_t length,
                                std::size_t piece);

private:
    core::Io io_;
    Dev dev_;
    unsigned retries_ = 0;
};

}  // namespace qelva::flows
