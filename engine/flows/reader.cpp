/*
 * Implements the Reader's retried PR and Modbus reads and the piecewise PR area read. Each read
 * works out which answer bytes are secret for the device family the Reader holds. It then copies
 * io, request and those secrets into a lambda and hands that lambda to twice, so a retry re-sends
 * the same telegram with the same secrets. pr_area builds one request per piece and appends each
 * piece's bytes in order.
 */
#include "engine/flows/reader.hpp"

#include <algorithm>

#include "engine/flows/secrets.hpp"

namespace qelva::flows {

Task<Result<Bytes>> Reader::pr(pr::ReadRequest request) {
    // Copied into a local so the lambda captures a value instead of the Reader.
    const core::Io io = io_;
    // A Dev without a PR description gives empty Secrets.
    const core::Secrets secrets = dev_.pr() ? secrets_of(*dev_.pr(), request) : core::Secrets{};
    const auto exchange = [io, request, secrets] { return pr_read(io, request, secrets); };
    co_return co_await twice(exchange);
}

Task<Result<Registers>> Reader::mb(modbus::ReadRequest request) {
    const core::Io io = io_;
    const core::Secrets secrets = dev_.modbus() ? secrets_of(*dev_.modbus(), request) : core::Secrets{};
    const auto exchange = [io, request, secrets] { return mb_read(io, request, secrets); };
    co_return co_await twice(exchange);
}

Task<Result<Bytes>> Reader::pr_area(std::uint32_t location, std::uint32_t address, std::size_t length,
                                    std::size_t piece) {
    // A zero piece would never advance offset and would loop forever.
    piece = std::max<std::size_t>(piece, 1);
    Bytes area;
    area.reserve(length);
    for (std::size_t offset = 0; offset < length; offset += piece) {
        // The last piece is the remainder: length 10 with piece 4 gives pieces of 4, 4 and 2.
        const std::size_t size = std::min(piece, length - offset);
        // An area that runs past the address space is refused by the codec,
        // not wrapped.
        const std::uint64_t at = std::uint64_t{address} + offset;
        auto request = pr::ReadRequest::make(location, at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(at),
                                             size);
        // A refused request ends the whole area as a device error, and the bytes gathered so far
        // are dropped.
        if (!request) co_return std::unexpected(FlowError::device(request.error().message()));
        QELVA_AWAIT(data, pr(*request));
        area.insert(area.end(), data->begin(), data->end());
    }
    co_return area;
}

}  // namespace qelva::flows
