/*
 * Turns the codec's error structs into user-facing text: EncodeError fills the one template of its
 * kind from the id, message or counts, and DecodeError always reports a wrong image length.
 */
#include "engine/devices/codec_error.hpp"

namespace qelva::devices {

std::string EncodeError::text() const {
    switch (kind) {
    case Kind::unknown_field: return "unknown field '" + id + "'";
    case Kind::secret: return "field '" + id + "' is secret and cannot be set";
    case Kind::unsupported: return "setting field '" + id + "' is not supported yet";
    case Kind::invalid: return id + ": " + message;
    case Kind::length:
        // With given 3, expected 4 and registers set this reads "data has 3 registers, expected
        // 4"; the id plays no part.
        return "data has " + std::to_string(given) + (registers ? " registers, expected " : " bytes, expected ") +
               std::to_string(expected);
    case Kind::not_writable: return "block '" + id + "' cannot be written";
    }
    return message;
}

std::string DecodeError::text() const {
    return "block data has " + std::to_string(given) + (registers ? " registers, expected " : " bytes, expected ") +
           std::to_string(expected);
}

}  // namespace qelva::devices
