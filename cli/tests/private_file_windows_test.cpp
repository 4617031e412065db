/*
 * Tests the same file helpers on Windows. A backup is written whole in binary and never over an
 * existing file, and a failed write leaves no file behind. A trace file is emptied when opened,
 * and two names that reach one file count as one. Each test works in a folder named after the
 * process number, which is cleared before the test and removed after it.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "cli/private_file.hpp"

namespace qelva::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PrivateFilesOnWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps concurrent test processes apart, and remove_all clears a folder
        // left under the same name.
        dir = fs::temp_directory_path() / ("qelva-private-" + std::to_string(::GetCurrentProcessId()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// Failing one call of the sequence, as a full disk does.
class FailingWrites : public FileCalls {
public:
    // Every write fails with ENOSPC, as it would on a full disk.
    ssize_t write(int, const void*, std::size_t) override {
        errno = ENOSPC;
        return -1;
    }
};

TEST_F(PrivateFilesOnWindows, ABackupIsCreatedWholeAndNeverReplaced) {
    const fs::path backup = dir / "backup.json";
    const Bytes first{'{', '}', '\n'};
    ASSERT_TRUE(create_private_file(backup, first));
    EXPECT_EQ(read(backup), "{}\n") << "binary: no line ending added";

    const Bytes second{'x'};
    const auto again = create_private_file(backup, second);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), backup.string() + " exists: not overwriting it");
    EXPECT_EQ(read(backup), "{}\n");
    // The name is taken, so checking it as a new backup name fails even with no other outputs
    // given.
    EXPECT_FALSE(check_new_backup_name(backup, {}));
}

TEST_F(PrivateFilesOnWindows, AFailedWriteLeavesNoHalfBackup) {
    const fs::path backup = dir / "half.json";
    FailingWrites calls;
    const Bytes bytes{'a', 'b'};
    const auto made = create_private_file(backup, bytes, calls);
    ASSERT_FALSE(made);
    EXPECT_TRUE(made.error().starts_with("cannot create ")) << made.error();
    // The partly written file has been removed.
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(PrivateFilesOnWindows, ATraceFileIsEmptiedAtOpenThenReplacedOrAppendedTo) {
    const fs::path trace = dir / "trace.txt";
    std::ofstream(trace) << "old content";
    auto file = PrivateFile::open(trace);
    ASSERT_TRUE(file) << file.error();
    // Opening alone has already emptied the old content.
    EXPECT_EQ(read(trace), "");
    ASSERT_TRUE(file->append("one\n"));
    ASSERT_TRUE(file->append("two\n"));
    EXPECT_EQ(read(trace), "one\ntwo\n");
    ASSERT_TRUE(file->replace("three\n"));
    EXPECT_EQ(read(trace), "three\n");
}

TEST_F(PrivateFilesOnWindows, AFolderIsNoTraceFileAndTwoNamesOfOneFileAreOne) {
    const auto folder = PrivateFile::open(dir);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "cannot write " + dir.string() + ": it is not a regular file");

    const fs::path trace = dir / "t.txt";
    std::ofstream(trace) << "x";
    EXPECT_TRUE(same_file(trace, dir / "sub" / ".." / "t.txt"));
    EXPECT_FALSE(same_file(trace, dir / "other.txt"));
    // dir/./t.txt also reaches t.txt, and the error names the pair in the order given.
    const OutputFile outputs[] = {{"--trace", trace}, {"--steps", dir / "." / "t.txt"}};
    const auto distinct = check_distinct_outputs(outputs);
    ASSERT_FALSE(distinct);
    EXPECT_TRUE(distinct.error().starts_with("--trace and --steps name the same file")) << distinct.error();
}

}  // namespace
}  // namespace qelva::cli
