#pragma once
// The built-in descriptions, loaded once for the codec fuzzers.
#include <cstdlib>
#include <string>

#include "engine/devices/tests/description_file.hpp"

namespace qelva::devices::fuzz {

inline std::string builtin_text(const char* name) {
    std::string text = test::description_file(name);
    if (text.empty()) std::abort();
    return text;
}

}  // namespace qelva::devices::fuzz
