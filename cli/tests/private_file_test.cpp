/*
 * Tests how backup and trace files are written on POSIX. A backup is always a new file with mode
 * 0600; it is never made through an existing name, link or folder, and it counts as made only once
 * both the file and its folder entry are synced. If any step fails, the file is removed. Driven
 * through the flow driver on a simulated device, no write telegram goes out before the backup is
 * stored. A backup name that reaches the same file as another output is refused. A trace file is
 * opened private and emptied, and links and non-regular files are refused.
 */
#include "cli/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/api/engine.hpp"
#include "host/driver/drive_flow.hpp"
#include "host/driver/sim_link.hpp"

namespace qelva::cli {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as bytes; a file that cannot be opened reads as empty text.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lstat describes a link itself rather than its target; the mask keeps the permission, set-id and
// sticky bits.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class PrivateFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's with a unique suffix and creates the folder, so each test gets
        // a folder of its own.
        char pattern[] = "/tmp/qelva-private-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        // umask returns the mask it replaces; TearDown puts that mask back.
        old_umask = ::umask(0);  // whatever the user's umask, the mode is the file's own
    }
    void TearDown() override {
        ::umask(old_umask);
        // Removes the folder along with anything a case left in it.
        fs::remove_all(dir);
    }
    fs::path dir;
    mode_t old_umask = 0;
};

// The system's calls, each written down as it is made, the file's as "file"
// and the folder's as "folder"; `failing` makes one of them fail.
class RecordingCalls : public FileCalls {
public:
    // The log belongs to the caller and must outlive this object.
    explicit RecordingCalls(std::vector<std::string>& events) : events_(events) {}
    std::string failing;  // "write", "fsync file", "open folder", "fsync folder"

    // Logs the flags and mode asked for, so a test can check O_EXCL, O_NOFOLLOW and the mode;
    // O_DIRECTORY marks the folder's open.
    int open(const char* path, int flags, mode_t mode) override {
        const bool folder = (flags & O_DIRECTORY) != 0;
        if (!folder) {
            events_.push_back(std::string("open file") + ((flags & O_EXCL) ? " excl" : "") +
                              ((flags & O_NOFOLLOW) ? " nofollow" : "") + " mode " + std::to_string(mode));
        } else {
            events_.push_back("open folder");
        }
        // An injected failure returns before the real call, so nothing is opened and no number is
        // remembered.
        if (failing == (folder ? "open folder" : "open file")) return fail(EACCES);
        const int fd = FileCalls::open(path, flags, mode);
        (folder ? folder_fd_ : file_fd_) = fd;
        return fd;
    }
    ssize_t write(int fd, const void* data, std::size_t size) override {
        events_.push_back("write " + what(fd));
        if (failing == "write") return fail(ENOSPC);
        return FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        events_.push_back("fsync " + what(fd));
        // The failing name is built from the descriptor, so "fsync file" and "fsync folder" can
        // each be made to fail on its own.
        if (failing == "fsync " + what(fd)) return fail(EIO);
        return FileCalls::fsync(fd);
    }
    int close(int fd) override {
        events_.push_back("close " + what(fd));
        // The number is free again, and the next open may get it.
        if (fd == file_fd_) file_fd_ = -2;
        if (fd == folder_fd_) folder_fd_ = -2;
        return FileCalls::close(fd);
    }
    // unlink is logged but never made to fail, so cleanup after an injected failure always reaches
    // the real call.
    int unlink(const char* path) override {
        events_.push_back("unlink");
        return FileCalls::unlink(path);
    }

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }
    // -2 matches no descriptor that a successful open returns, so any number not recorded shows as
    // "?".
    std::string what(int fd) const { return fd == file_fd_ ? "file" : fd == folder_fd_ ? "folder" : "?"; }
    std::vector<std::string>& events_;
    int file_fd_ = -2;
    int folder_fd_ = -2;
};

// Each existing name must be refused without touching what stands there: a regular file, a
// dangling link, a link to a file and a folder.
TEST_F(PrivateFiles, ABackupIsANewFileOfItsOwnerAndNothingUnderItsNameIsEverReplaced) {
    std::ofstream(dir / "earlier.bin") << "earlier backup";
    fs::create_symlink(dir / "nowhere.bin", dir / "dangling.bin");
    fs::create_symlink(dir / "earlier.bin", dir / "link.bin");
    fs::create_directory(dir / "folder.bin");
    const struct {
        const char* name;
        std::optional<std::string> error;  // without: created
    } cases[] = {
        {"new.bin", std::nullopt},
        {"earlier.bin", "earlier.bin exists: not overwriting it"},
        {"dangling.bin", "dangling.bin exists: not overwriting it"},
        {"link.bin", "link.bin exists: not overwriting it"},
        {"folder.bin", "folder.bin exists: not overwriting it"},
    };
    // A zero, 0xFF, a newline and 0x1A, so any change made by text handling would show when the
    // file is read back.
    const Bytes bytes{0x00, 0xFF, '\n', 0x1A};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto created = create_private_file(dir / c.name, bytes);
        if (!c.error) {
            ASSERT_TRUE(created) << created.error();
            EXPECT_EQ(read(dir / c.name), std::string(bytes.begin(), bytes.end()));
            // The umask is 0 here, so 0600 is exactly the mode the code asked for.
            EXPECT_EQ(mode_of(dir / c.name), 0600u);
        } else {
            ASSERT_FALSE(created);
            EXPECT_EQ(created.error(), (dir / *c.error).string());
        }
    }
    EXPECT_EQ(read(dir / "earlier.bin"), "earlier backup");
    // Following the dangling link would have created nowhere.bin.
    EXPECT_FALSE(fs::exists(dir / "nowhere.bin")) << "a link to nowhere does not lead the backup there";
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.bin"));
}

TEST_F(PrivateFiles, ABackupIsOnTheDiskWithItsFolderEntryBeforeItCountsAsMade) {
    std::vector<std::string> events;
    RecordingCalls calls(events);
    ASSERT_TRUE(create_private_file(dir / "b.bin", Bytes{1, 2, 3}, calls));
    // 384 is 0600 in octal. The file is synced and closed before the folder is opened and synced,
    // so the new entry is on the disk as well.
    EXPECT_EQ(events, (std::vector<std::string>{"open file excl nofollow mode 384", "write file", "fsync file",
                                                "close file", "open folder", "fsync folder", "close folder"}));
}

TEST_F(PrivateFiles, ABackupThatCannotBeCompletedFailsAndLeavesNoFileBehind) {
    const struct {
        const char* failing;
        std::string error;
    } cases[] = {
        {"write", std::strerror(ENOSPC)},
        {"fsync file", std::strerror(EIO)},
        {"open folder", std::strerror(EACCES)},
        {"fsync folder", std::strerror(EIO)},
    };
    // Each injected failure ends in unlink, and the error gives the path and the system's text for
    // the injected errno.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        std::vector<std::string> events;
        RecordingCalls calls(events);
        calls.failing = c.failing;
        auto created = create_private_file(dir / "b.bin", Bytes{1, 2, 3}, calls);
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error(), "cannot create " + (dir / "b.bin").string() + ": " + c.error);
        EXPECT_FALSE(fs::exists(dir / "b.bin"));
        EXPECT_EQ(events.back(), "unlink");
    }
}

// The whole write through the flow driver, on a simulated ra9202: the backup
// file and its folder are synced before the first write telegram goes out,
// and a backup that cannot be made stops the write before any.
TEST_F(PrivateFiles, TheWriteWaitsForTheBackupOnTheDiskAndWritesNothingWithoutIt) {
    // QELVA_CAPTURES_DIR has to expand to a string literal for this concatenation; the capture
    // gives the sim its device content.
    std::ifstream capture_file(QELVA_CAPTURES_DIR "/ra9202-1ch.txt");
    std::stringstream capture;
    capture << capture_file.rdbuf();

    // The first pass injects no failure; the other two make one of the two syncs fail.
    for (const char* failing : {"", "fsync file", "fsync folder"}) {
        SCOPED_TRACE(failing);
        // Each pass needs the name to be free, because a backup is never created over an existing
        // file.
        fs::remove(dir / "backup.bin");
        auto sim = api::makeSim(capture.str());
        ASSERT_TRUE(sim) << sim.error();
        std::vector<std::string> events;

        // The link writes down each write telegram (PR command 0x81) as it goes out.
        struct RecordingLink : host::SimLink {
            RecordingLink(sim::Sim sim, std::vector<std::string>& events) : SimLink(std::move(sim)), events(events) {}
            std::expected<host::Bytes, std::string> transact(std::span<const std::uint8_t> request,
                                                             const host::ExpectedLen& expected_len,
                                                             std::uint32_t timeout_ms) override {
                // Byte 1 of a request holds the PR command; only 0x81 is logged.
                if (request.size() > 1 && request[1] == 0x81) events.push_back("write telegram");
                return SimLink::transact(request, expected_len, timeout_ms);
            }
            std::vector<std::string>& events;
        } link(std::move(*sim), events);
        host::TraceLog log;

        // Planning runs first without a backup target so that a commit plan exists.
        auto planning = api::prepareWrite("ra9202", "config", R"({"backlight":"2"})", "QELVA CLI", 1, 2, 2026);
        ASSERT_TRUE(planning);
        auto planned = host::drive_flow(*planning, link, log, host::BackupTarget{});
        ASSERT_TRUE(planned && *planned);
        auto plan = planning->takePlan();
        ASSERT_TRUE(plan);
        // Drops the planning telegrams so that only the commit's events are compared.
        events.clear();

        RecordingCalls calls(events);
        calls.failing = failing;
        const fs::path path = dir / "backup.bin";
        // The store callback writes through the recording calls, so syncs and write telegrams land
        // in one log in the order they happen.
        host::BackupTarget backup = host::StoreBackup([&](std::string_view, std::span<const std::uint8_t> bytes) {
            return create_private_file(path, bytes, calls);
        });
        api::Flow commit = api::commitWrite(*plan);
        auto outcome = host::drive_flow(commit, link, log, backup);
        // The driver itself succeeds; the write's own result is the value inside it.
        ASSERT_TRUE(outcome);

        const auto first_write = std::find(events.begin(), events.end(), "write telegram");
        if (*failing == '\0') {
            ASSERT_TRUE(*outcome) << outcome->error().message();
            const auto folder_synced = std::find(events.begin(), events.end(), "fsync folder");
            ASSERT_NE(first_write, events.end());
            EXPECT_LT(folder_synced, first_write);
            // On this capture the stored backup is 64 bytes.
            EXPECT_EQ(read(path).size(), 64u);
        } else {
            ASSERT_FALSE(*outcome);
            EXPECT_EQ(outcome->error().code_name(), "backupFailed");
            // Both failing syncs report EIO, wrapped in the backup message under the code
            // backupFailed.
            EXPECT_EQ(outcome->error().message(), "backup not stored (cannot create " + path.string() + ": " +
                                                  std::strerror(EIO) + "): not writing");
            EXPECT_EQ(first_write, events.end()) << "nothing is written without the backup";
        }
    }
}

// An output with no path is ignored. Names that reach trace.log through "..", a hard link or a
// symbolic link are refused, and so is a path to steps.jsonl even though that file does not exist
// yet. An existing folder fails as a taken name.
TEST_F(PrivateFiles, ABackupNamingAnotherOutputOfTheRunIsRefused) {
    std::ofstream(dir / "trace.log") << "";
    fs::create_hard_link(dir / "trace.log", dir / "hard.log");
    fs::create_symlink(dir / "trace.log", dir / "soft.log");
    fs::create_directory(dir / "sub");
    const fs::path trace = dir / "trace.log";
    const fs::path steps = dir / "steps.jsonl";  // not made yet
    const OutputFile others[] = {{"--trace", trace}, {"--steps", steps}, {"--unused", std::nullopt}};
    const struct {
        fs::path backup;
        std::optional<std::string> error;
    } cases[] = {
        {dir / "backup.bin", std::nullopt},
        {trace, "--backup and --trace name the same file: " + trace.string()},
        {dir / "sub" / ".." / "trace.log", "--backup and --trace name the same file: " + (dir / "sub/../trace.log").string()},
        {dir / "hard.log", "--backup and --trace name the same file: " + (dir / "hard.log").string()},
        {dir / "soft.log", "--backup and --trace name the same file: " + (dir / "soft.log").string()},
        {dir / "sub" / ".." / "steps.jsonl", "--backup and --steps name the same file: " + (dir / "sub/../steps.jsonl").string()},
        {dir / "sub", (dir / "sub").string() + " exists: not overwriting it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup);
        auto checked = check_new_backup_name(c.backup, others);
        if (!c.error) {
            EXPECT_TRUE(checked) << checked.error();
        } else {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), *c.error);
        }
    }
}

// A trace holds every telegram: whatever stood at its name before, it is a
// private regular file afterwards, or it is not written at all.
TEST_F(PrivateFiles, ATraceFileIsPrivateAndNeverReachedThroughALink) {
    // shared.log starts at 0644 and must end at 0600; target.log, reached only through link.log,
    // must stay untouched.
    std::ofstream(dir / "shared.log") << "old text of the file";
    ASSERT_EQ(::chmod((dir / "shared.log").c_str(), 0644), 0);
    std::ofstream(dir / "target.log") << "not ours to change";
    ASSERT_EQ(::chmod((dir / "target.log").c_str(), 0644), 0);
    fs::create_symlink(dir / "target.log", dir / "link.log");
    fs::create_symlink(dir / "nowhere.log", dir / "dangling.log");

    // Opening empties an existing file. replace overwrites the whole content and append adds to
    // it, so after replace, append, replace only "third\n" is left.
    for (const char* name : {"new.log", "shared.log"}) {
        SCOPED_TRACE(name);
        auto file = PrivateFile::open(dir / name);
        ASSERT_TRUE(file) << file.error();
        EXPECT_EQ(mode_of(dir / name), 0600u);
        EXPECT_EQ(read(dir / name), "");
        ASSERT_TRUE(file->replace("first\n"));
        ASSERT_TRUE(file->append("second\n"));
        ASSERT_TRUE(file->replace("third\n"));
        EXPECT_EQ(read(dir / name), "third\n");
    }
    for (const auto& [name, why] : {std::pair{"link.log", "it is a symbolic link"},
                                    std::pair{"dangling.log", "it is a symbolic link"},
                                    std::pair{"/dev/null", "it is not a regular file"}}) {
        SCOPED_TRACE(name);
        const fs::path path = name[0] == '/' ? fs::path(name) : dir / name;
        auto file = PrivateFile::open(path);
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error(), "cannot write " + path.string() + ": " + why);
    }
    // Nothing reachable through the links was changed or created, and /dev/null keeps its mode.
    EXPECT_EQ(read(dir / "target.log"), "not ours to change");
    EXPECT_EQ(mode_of(dir / "target.log"), 0644u);
    EXPECT_FALSE(fs::exists(dir / "nowhere.log"));
    EXPECT_EQ(mode_of("/dev/null") & 0666, 0666u);
}

}  // namespace
}  // namespace qelva::cli
