#pragma once
// The text of a built-in description file, as it lies in the source tree.
// Programs that include this define QELVA_DEVICES_DIR, the folder of the files.
#include <string>

#include "engine/core/tests/file_text.hpp"

namespace qelva::devices::test {

inline std::string description_file(const std::string& name) {
    return qelva::test::file_text(std::string(QELVA_DEVICES_DIR) + "/" + name);
}

}  // namespace qelva::devices::test
