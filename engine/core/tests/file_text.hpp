#pragma once
// The whole text of a file a test reads (description files, captures, case
// tables), byte for byte. A file that cannot be read gives an empty text: the
// test's own expectations on its content then fail and name the file.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qelva::test {

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qelva::test
