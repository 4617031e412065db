#pragma once
// The table of embedded content: every packed file decompressed once, at
// start-up, into memory that lives as long as the program. Building it checks
// every file, so a damaged table stops the start instead of failing later on
// a request.
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/embedded_files.hpp"

namespace qelva::host {

class ContentTable {
public:
    // Fails with "cannot decompress embedded file '{path}'" or
    // "embedded file '{path}' has {n} bytes, expected {size}".
    static std::expected<ContentTable, std::string> unpack(std::span<const EmbeddedFile> files);

    // For tests and for tables built from plain bytes.
    void add(std::string path, std::vector<std::uint8_t> bytes);

    // The bytes of an exact path, or nothing.
    const std::vector<std::uint8_t>* find(std::string_view path) const;
    std::size_t size() const { return files_.size(); }

private:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
};

}  // namespace qelva::host
