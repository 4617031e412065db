#pragma once
// Helpers of the updater tests: running the real openssl, minisign and
// python3 tools, files, and a local HTTPS server.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace qelva::host::test {

// Runs a program (looked up in PATH) to its end; true when it exited with 0.
bool run(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);
std::string to_base64(const std::string& bytes);

// A fresh folder under the test's temporary folder.
std::filesystem::path make_temp_dir(const std::string& name);

// Polls for a file to appear, for at most `seconds`.
bool wait_for_file(const std::filesystem::path& path, double seconds);

// python3 serving `folder` over HTTPS with `cert` and `key` on 127.0.0.1.
class HttpsServer {
public:
    HttpsServer(const std::filesystem::path& folder, const std::filesystem::path& cert,
                const std::filesystem::path& key);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qelva::host::test
