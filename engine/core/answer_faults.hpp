#pragma once
// Faults that both telegram families find in an answer in the same way: a
// length other than the request promised, and a CRC that does not match.
// Each family's ResponseError holds them beside its own faults.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qelva::core {

struct WrongLength {
    std::size_t expected;
    std::size_t received;
    bool operator==(const WrongLength&) const = default;
};
struct CrcMismatch {
    std::uint16_t computed;
    std::uint16_t received;
    bool operator==(const CrcMismatch&) const = default;
};

std::string describe(const WrongLength& fault);
std::string describe(const CrcMismatch& fault);

}  // namespace qelva::core
