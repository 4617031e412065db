/*
 * Test helpers built on POSIX process spawning. run starts a program with stdin and stdout on
 * /dev/null and waits for its exit status. HttpsServer starts python3 on the server script, reads
 * the port from the first line the script prints, and the destructor terminates and reaps it. The
 * file, base64 and folder helpers are thin wrappers over the standard library, libsodium and
 * mkdtemp.
 */
#include "host/update/tests/test_tools.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sodium.h>

extern char** environ;

namespace qelva::host::test {
namespace {

// The pointers point into the given strings and stay valid only while argv lives. The trailing
// null is the end marker that spawn expects, and the const_cast only matches posix_spawn's char*
// const[] parameter.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

bool run(const std::vector<std::string>& argv) {
    auto args = c_argv(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only stdin and stdout are redirected, so the tool's stderr still reaches the test output.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    // A signal can interrupt waitpid, so the wait repeats until it returns for the child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string to_base64(const std::string& bytes) {
    // The encoded length includes the terminating zero that libsodium writes; it is cut off after
    // encoding.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

std::filesystem::path make_temp_dir(const std::string& name) {
    // mkdtemp replaces the six Xs in place and creates the folder owner-only, so every call yields
    // a new folder.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / (name + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

bool wait_for_file(const std::filesystem::path& path, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline, so a file that appears during the final sleep still
    // counts.
    return std::filesystem::exists(path);
}

HttpsServer::HttpsServer(const std::filesystem::path& folder, const std::filesystem::path& cert,
                         const std::filesystem::path& key) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv{"python3", QELVA_TEST_HTTPS_SERVER, folder.string(), cert.string(), key.string()};
    auto args = c_argv(argv);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its stdout into the pipe and does not keep the read end. The parent closes
    // its own write end, so reading ends at end-of-file if the child exits before printing a line.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    int error = posix_spawnp(&pid_, "python3", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start python3");
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    // atoi gives 0 when the line holds no number, as when python3 exits early, so that case
    // throws.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the HTTPS server did not start");
}

// Terminates the server and reaps it, so no zombie process outlives the fixture.
HttpsServer::~HttpsServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}

}  // namespace qelva::host::test
