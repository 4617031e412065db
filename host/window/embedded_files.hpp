#pragma once
// The user interface's files as the build packed them into the program: each
// file's path and its Brotli-compressed bytes (stored as they are where the
// program is built without a Brotli decoder). The definition is generated at
// build time (tools/embed_content.cpp); each program links one such table.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qelva::host {

struct EmbeddedFile {
    std::string_view path;                      // "/index.html", "/assets/app-1a2b.js"
    std::span<const unsigned char> compressed;  // Brotli stream, or the bytes themselves when stored
    std::size_t size;                           // size after decompression
    bool stored = false;                        // kept as they are (builds without a Brotli decoder)
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace qelva::host
