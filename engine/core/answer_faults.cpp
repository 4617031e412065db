/*
 * Renders the two shared answer faults as message text, with CRCs as four upper-case hex digits:
 * 0x1C becomes 0x001C.
 */
#include "engine/core/answer_faults.hpp"

#include "engine/core/hex.hpp"

namespace qelva::core {

std::string describe(const WrongLength& fault) {
    return "response length " + std::to_string(fault.received) + " bytes, expected " +
           std::to_string(fault.expected);
}

std::string describe(const CrcMismatch& fault) {
    return "CRC mismatch: computed 0x" + hex_digits(fault.computed, 4) + ", received 0x" +
           hex_digits(fault.received, 4);
}

}  // namespace qelva::core
