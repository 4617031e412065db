#pragma once
// The built-in descriptions, loaded once for the codec fuzzers.
#include <cstdlib>
#include <string>

#include "engine/core/tests/file_text.hpp"

namespace qelva::devices::fuzz {

inline std::string builtin_text(const char* name) {
    std::string text = qelva::test::file_text(std::string(QELVA_DEVICES_DIR) + "/" + name);
    if (text.empty()) std::abort();
    return text;
}

}  // namespace qelva::devices::fuzz
