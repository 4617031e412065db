// Backups are created, never replaced: not over a file, not through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "cli/private_file.hpp"

namespace qelva::cli {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qelva-private-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

std::string content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(PrivateFile, a_new_file_holds_the_bytes_for_its_owner_only) {
    const std::vector<std::uint8_t> bytes{0x00, 0xFF, 0x41};
    const fs::path path = dir_ / "backup.bin";
    ASSERT_TRUE(create_private_file(path.string(), bytes));
    EXPECT_EQ(content(path), std::string("\x00\xFF\x41", 3));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PrivateFile, an_existing_file_or_a_link_at_the_path_is_left_alone) {
    const std::vector<std::uint8_t> bytes{1, 2};
    const fs::path existing = dir_ / "earlier.bin";
    std::ofstream(existing) << "earlier backup";
    const fs::path link = dir_ / "link.bin";
    fs::create_symlink(dir_ / "target.bin", link);  // dangling
    for (const fs::path& path : {existing, link}) {
        auto created = create_private_file(path.string(), bytes);
        ASSERT_FALSE(created) << path;
        EXPECT_NE(created.error().find("cannot create " + path.string()), std::string::npos) << created.error();
    }
    EXPECT_EQ(content(existing), "earlier backup");
    EXPECT_FALSE(fs::exists(dir_ / "target.bin"));
}

}  // namespace
}  // namespace qelva::cli
