/*
 * Turns the embedded file list into a table keyed by path. Stored files are copied after their
 * length is checked against the recorded size. Compressed files are Brotli-decoded into a buffer
 * sized from that record; a build without Brotli refuses them instead. The first bad file ends
 * unpack with an error and no table, and later files are not looked at. add writes entries and
 * find reads them, each by exact path.
 */
#include "host/window/content_table.hpp"

#if QELVA_HAVE_BROTLI
#include <brotli/decode.h>
#endif

namespace qelva::host {

std::expected<ContentTable, std::string> ContentTable::unpack(std::span<const EmbeddedFile> files) {
    ContentTable table;
    for (const auto& file : files) {
        if (file.stored) {
            // A stored file is copied as it is, so its packed length must already equal the
            // recorded size.
            if (file.compressed.size() != file.size)
                return std::unexpected("embedded file '" + std::string(file.path) + "' has " +
                                       std::to_string(file.compressed.size()) + " bytes, expected " +
                                       std::to_string(file.size));
            table.add(std::string(file.path), std::vector<std::uint8_t>(file.compressed.begin(), file.compressed.end()));
            continue;
        }
#if QELVA_HAVE_BROTLI
        // One spare byte tells a stream that is longer than recorded from
        // one that fits exactly.
        std::vector<std::uint8_t> bytes(file.size + 1);
        std::size_t size = bytes.size();
        auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size, bytes.data());
        if (result != BROTLI_DECODER_RESULT_SUCCESS)
            return std::unexpected("cannot decompress embedded file '" + std::string(file.path) + "'");
        // A stream shorter than recorded reports fewer bytes here. With a record of 100, a 99-byte
        // stream gives size 99, and a 101-byte stream fills the spare byte and gives 101; both are
        // refused.
        if (size != file.size)
            return std::unexpected("embedded file '" + std::string(file.path) + "' has " + std::to_string(size) +
                                   " bytes, expected " + std::to_string(file.size));
        bytes.resize(size);
        table.add(std::string(file.path), std::move(bytes));
#else
        return std::unexpected("cannot decompress embedded file '" + std::string(file.path) + "'");
#endif
    }
    return table;
}

void ContentTable::add(std::string path, std::vector<std::uint8_t> bytes) {
    // A path added twice keeps the bytes of the last add.
    files_.insert_or_assign(std::move(path), std::move(bytes));
}

const std::vector<std::uint8_t>* ContentTable::find(std::string_view path) const {
    // The map's transparent comparison lets a string_view be looked up without building a
    // std::string.
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : &it->second;
}

}  // namespace qelva::host
