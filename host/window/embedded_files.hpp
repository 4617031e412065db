#pragma once
// The user interface's files as the build packed them into the program: each
// file's path and its Brotli-compressed bytes. The definition is generated at
// build time (tools/embed_content.cpp); each program links one such table.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qelva::host {

struct EmbeddedFile {
    std::string_view path;                      // "/index.html", "/assets/app-1a2b.js"
    std::span<const unsigned char> compressed;  // Brotli stream
    std::size_t size;                           // size after decompression
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace qelva::host
