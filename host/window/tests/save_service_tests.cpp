/*
 * Tests the save pieces one at a time. decode_save_data reads bytes from either a base64 string or
 * an integer array, and parse_save_request turns the page's options into a bare name and dialog
 * filters. safe_file_name reduces a suggested name to a bare file name, write_file_atomically
 * replaces a file with no temporary left behind, and SaveHandles maps issued integers to chosen
 * paths.
 */
#include "host/window/save_service.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qelva::host {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

TEST(SaveDataTest, Base64IsDecodedStrictly) {
    // Padding is required: "AA==" is one byte and "AAE=" is two, while an empty string gives no
    // bytes.
    const std::pair<std::string_view, Bytes> good[] = {
        {"", {}},
        {"AA==", {0x00}},
        {"AAE=", {0x00, 0x01}},
        {"/+7d", {0xFF, 0xEE, 0xDD}},
        {"eyJhIjoxfQ==", {'{', '"', 'a', '"', ':', '1', '}'}},
    };
    for (const auto& [text, bytes] : good) {
        auto r = decode_save_data(json{{"base64", text}});
        ASSERT_TRUE(r) << text << ": " << r.error();
        EXPECT_EQ(*r, bytes) << text;
    }
    // Refused are a length not a multiple of 4, padding inside or in excess, data after padding, a
    // newline, and '-' and '_'.
    for (std::string_view bad : {"AAA", "AA=A", "A===", "AA==AA==", "AA\nA", "AA-_"}) {
        EXPECT_FALSE(decode_save_data(json{{"base64", bad}})) << bad;
    }
}

TEST(SaveDataTest, ByteArraysAcceptOnlyIntegersUpTo255) {
    auto r = decode_save_data(json{{"bytes", {0, 127, 255}}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Bytes{0, 127, 255}));
    // Values outside 0..255, fractions, a string under "bytes", and an object with neither key are
    // all refused.
    for (const json& bad : {json{{"bytes", {256}}}, json{{"bytes", {-1}}}, json{{"bytes", {1.5}}},
                            json{{"bytes", "AA=="}}, json::object()}) {
        EXPECT_FALSE(decode_save_data(bad)) << bad.dump();
    }
}

TEST(SaveRequestTest, FileTypesBecomeFiltersAndTheNameStaysAPlainFileName) {
    auto r = parse_save_request(json::parse(R"({"suggestedName":"ve3114_konfiguration.json",
        "types":[{"description":"JSON","accept":{"application/json":[".json"]}}]})"));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->suggested_name, "ve3114_konfiguration.json");
    ASSERT_EQ(r->filters.size(), 1u);
    EXPECT_EQ(r->filters[0].description, "JSON");
    EXPECT_EQ(r->filters[0].mime_types, std::vector<std::string>{"application/json"});
    // Each extension becomes a glob pattern, so ".json" becomes "*.json", and each accepted type
    // becomes a MIME entry.
    EXPECT_EQ(r->filters[0].patterns, std::vector<std::string>{"*.json"});

    // An extension without its leading dot, or a name that is not a string, refuses the whole
    // request.
    EXPECT_FALSE(parse_save_request(json::parse(R"({"types":[{"accept":{"application/json":["json"]}}]})")));
    EXPECT_FALSE(parse_save_request(json::parse(R"({"suggestedName":3})")));
}

TEST(SaveRequestTest, SuggestedNamesCannotPointElsewhere) {
    // Both '/' and '\' split off directories and a newline is removed. A name left empty or equal
    // to ".." becomes "download".
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"backup.bin", "backup.bin"},
        {"../../.bashrc", ".bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Windows\\x.json", "x.json"},
        {"a\nb.json", "ab.json"},
        {"..", "download"},
        {"", "download"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(safe_file_name(in), out) << in;
}

class AtomicWriteTest : public ::testing::Test {
protected:
    // Each test runs in a process of its own, and ctest may run them side by side.
    std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("qelva_save_test_" + std::to_string(::getpid()));
    void SetUp() override {
        // Clearing first removes anything an aborted earlier run with the same pid left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(AtomicWriteTest, WritesAndReplacesLeavingNoTemporaryFile) {
    auto file = dir / "backup.bin";
    const Bytes first{1, 2, 3}, second{'o', 'k'};
    ASSERT_TRUE(write_file_atomically(file, first));
    ASSERT_TRUE(write_file_atomically(file, second));
    EXPECT_EQ(read(file), "ok");
    // There is only one entry, the file itself, with no temporary left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// A backup holds the devices' passwords: a new file is its owner's alone, a
// replaced one keeps the permissions its owner gave it, and a link chosen in
// the dialog leads the bytes to its file and stays a link.
TEST_F(AtomicWriteTest, NewFilesArePrivateReplacedFilesKeepTheirModeAndLinksAreWrittenThrough) {
    namespace fs = std::filesystem;
    const struct {
        const char* name;
        std::optional<mode_t> existing;  // a regular file there first, with this mode
        bool through_link;               // chosen by a symbolic link to it
        mode_t expected;
    } cases[] = {
        {"new file", std::nullopt, false, 0600},
        {"replaced private file", 0600, false, 0600},
        {"replaced shared file", 0644, false, 0644},
        {"replaced group file", 0640, false, 0640},
        {"link to a file", 0640, true, 0640},
    };
    // Under umask 022 a file created with mode 0666 would get 0644. The new file's 0600 therefore
    // shows the mode is set by the write, not left to the umask.
    const mode_t old_umask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / (std::string(c.name) + ".bin");
        // In the link case the dialog's path is the link, and file is the target whose contents
        // and mode are checked.
        const fs::path chosen = c.through_link ? dir / (std::string(c.name) + ".link") : file;
        if (c.existing) {
            std::ofstream(file) << "old";
            ASSERT_EQ(::chmod(file.c_str(), *c.existing), 0);
        }
        // The target is relative, so the link resolves inside dir.
        if (c.through_link) fs::create_symlink(file.filename(), chosen);

        ASSERT_TRUE(write_file_atomically(chosen, Bytes{'n', 'e', 'w'}));
        EXPECT_EQ(read(file), "new");
        EXPECT_EQ(fs::is_symlink(chosen), c.through_link);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    ::umask(old_umask);
}

TEST_F(AtomicWriteTest, WhatIsNoRegularFileIsRefusedAndLeftAsItWas) {
    namespace fs = std::filesystem;
    fs::create_symlink("nowhere.bin", dir / "dangling.link");
    fs::create_directories(dir / "folder");
    fs::create_symlink("folder", dir / "folder.link");
    const struct {
        fs::path chosen;
        const char* why;
    } cases[] = {
        {dir / "dangling.link", "it is a link to a file that does not exist"},
        {dir / "folder", "it is not a regular file"},
        {dir / "folder.link", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        auto r = write_file_atomically(c.chosen, Bytes{1});
        ASSERT_FALSE(r) << c.chosen;
        EXPECT_EQ(r.error(), "cannot write '" + c.chosen.string() + "': " + c.why);
    }
    // These checks show each refusal came before anything was written: no target file appeared and
    // no temporary remained.
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.link"));
    EXPECT_FALSE(fs::exists(dir / "nowhere.bin"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no file left behind";
}

TEST_F(AtomicWriteTest, AFailedWriteLeavesNothingBehind) {
    // The parent folder does not exist, so the write fails and dir must still be empty.
    auto r = write_file_atomically(dir / "missing" / "x.json", Bytes{1});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("cannot write '")) << r.error();
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(SaveHandlesTest, OnlyHandedOutHandlesLeadToFiles) {
    SaveHandles handles;
    // Each add hands out a distinct handle. An integer never handed out finds nothing, and clear
    // voids all earlier handles.
    auto a = handles.add("/tmp/a.json");
    auto b = handles.add("/tmp/b.json");
    EXPECT_NE(a, b);
    EXPECT_EQ(handles.find(b), std::filesystem::path("/tmp/b.json"));
    EXPECT_FALSE(handles.find(b + 1));
    handles.clear();
    EXPECT_FALSE(handles.find(a));
}

}  // namespace
}  // namespace qelva::host
