#include "engine/flows/reader.hpp"

#include <algorithm>

namespace qelva::flows {

Task<Result<Bytes>> Reader::pr(pr::ReadRequest request) {
    const core::Io io = io_;
    co_return co_await twice([io, request] { return pr_read(io, request); });
}

Task<Result<Registers>> Reader::mb(modbus::ReadRequest request) {
    const core::Io io = io_;
    co_return co_await twice([io, request] { return mb_read(io, request); });
}

Task<Result<Bytes>> Reader::pr_area(std::uint32_t location, std::uint32_t address, std::size_t length,
                                    std::size_t piece) {
    piece = std::max<std::size_t>(piece, 1);
    Bytes area;
    area.reserve(length);
    for (std::size_t offset = 0; offset < length; offset += piece) {
        const std::size_t size = std::min(piece, length - offset);
        // An area that runs past the address space is refused by the codec,
        // not wrapped.
        const std::uint64_t at = std::uint64_t{address} + offset;
        auto request = pr::ReadRequest::make(location, at > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(at),
                                             size);
        if (!request) co_return std::unexpected(FlowError::device(request.error().message()));
        auto data = co_await pr(*request);
        if (!data) co_return std::unexpected(std::move(data.error()));
        area.insert(area.end(), data->begin(), data->end());
    }
    co_return area;
}

}  // namespace qelva::flows
