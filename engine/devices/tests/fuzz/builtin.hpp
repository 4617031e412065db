#pragma once
// The built-in descriptions, loaded once for the codec fuzzers.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace qelva::devices::fuzz {

inline std::string builtin_text(const char* name) {
    std::ifstream in(std::string(QELVA_DEVICES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().empty()) std::abort();
    return text.str();
}

}  // namespace qelva::devices::fuzz
