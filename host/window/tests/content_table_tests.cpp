/*
 * Checks ContentTable::unpack, which builds a path-keyed table from embedded files. It
 * decompresses each file with Brotli unless the file is marked stored, then compares the result
 * with its recorded size. A bad file turns the whole result into an error naming that file.
 */
#include "host/window/content_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>

namespace qelva::host {
namespace {

std::vector<unsigned char> compress(std::string_view text) {
    // The bound plus 16 bytes of slack sizes the buffer. size goes in as its capacity and comes
    // back as the encoded length, so the vector is cut to it.
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<unsigned char> out(size);
    // Quality 5 with the default window; a failure fails the calling test without aborting it.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

TEST(ContentTableTest, UnpacksEveryFileUnderItsPath) {
    const std::string page = "<!doctype html><title>x</title>";
    // 100,000 repeated bytes compress to far fewer, so the unpacked file must grow well past its
    // compressed size.
    const std::string big(100000, 'a');
    const std::string empty;
    auto c1 = compress(page), c2 = compress(big), c3 = compress(empty);
    const EmbeddedFile files[] = {{"/index.html", c1, page.size()},
                                  {"/assets/big.js", c2, big.size()},
                                  {"/assets/empty.css", c3, 0}};
    auto table = ContentTable::unpack(files);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->size(), 3u);
    auto* p = table->find("/index.html");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->begin(), p->end()), page);
    EXPECT_EQ(table->find("/assets/big.js")->size(), big.size());
    EXPECT_TRUE(table->find("/assets/empty.css")->empty());
    EXPECT_EQ(table->find("/missing"), nullptr);
}

TEST(ContentTableTest, ADamagedOrMisrecordedFileStopsTheBuild) {
    const std::string text = "const engine = 42;";
    auto good = compress(text);
    auto damaged = good;
    // Half a stream cannot be decoded, so this gives the decompress error rather than a size
    // mismatch.
    damaged.resize(damaged.size() / 2);

    const EmbeddedFile cut[] = {{"/assets/app.js", damaged, text.size()}};
    auto r1 = ContentTable::unpack(cut);
    ASSERT_FALSE(r1);
    EXPECT_EQ(r1.error(), "cannot decompress embedded file '/assets/app.js'");

    // The text is 18 bytes, and recording 13 also fails, so extra output is refused rather than
    // cut.
    const EmbeddedFile longer[] = {{"/assets/app.js", good, text.size() - 5}};
    EXPECT_FALSE(ContentTable::unpack(longer));

    const EmbeddedFile shorter[] = {{"/assets/app.js", good, text.size() + 1}};
    auto r3 = ContentTable::unpack(shorter);
    ASSERT_FALSE(r3);
    EXPECT_EQ(r3.error(), "embedded file '/assets/app.js' has 18 bytes, expected 19");
}

TEST(ContentTableTest, StoredFilesAreTakenAsTheyAreAndTheirSizeIsChecked) {
    const std::string text = "<!doctype html>";
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    // The fourth field marks the bytes as stored: they are taken without decompression, yet their
    // size is still checked, 15 against 16 below.
    const EmbeddedFile stored[] = {{"/index.html", bytes, text.size(), true}};
    auto table = ContentTable::unpack(stored);
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(*table->find("/index.html"), std::vector<std::uint8_t>(text.begin(), text.end()));

    const EmbeddedFile misrecorded[] = {{"/index.html", bytes, text.size() + 1, true}};
    auto r = ContentTable::unpack(misrecorded);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "embedded file '/index.html' has 15 bytes, expected 16");
}

}  // namespace
}  // namespace qelva::host
