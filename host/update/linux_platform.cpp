// Linux: an installed copy is marked by "uninstall.sh" beside its executable;
// the installer is an executable file started with the install mode and
// "--relaunch"; pages open through xdg-open.
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/update/detail/spawn_detached.hpp"
#include "host/update/platform.hpp"

namespace qelva::host {
namespace {

std::string system_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    int close() {
        int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

class LinuxPlatform final : public UpdatePlatform {
public:
    explicit LinuxPlatform(LinuxPlatformOptions options) : options_(std::move(options)) {}

    bool is_portable() const override {
        if (options_.executable) return is_portable_copy(*options_.executable);
        std::error_code ec;
        auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec || is_portable_copy(executable);
    }

    std::expected<void, std::string> start_installer(std::span<const std::uint8_t> installer,
                                                     InstallMode mode) const override {
        auto fail = [](std::string_view what, int error) {
            return std::unexpected("could not start the installer: " + std::string(what) + ": " +
                                   system_error_text(error));
        };
        // A directory only we can enter holds the file from its creation
        // until it runs, so nobody can swap it after it was verified.
        std::string dir = (temp_root() / "qelva-update-XXXXXX").string();
        if (!mkdtemp(dir.data())) return fail("cannot make a private folder", errno);
        std::string path = dir + "/qelva-installer-XXXXXX";
        FileDescriptor fd(mkostemp(path.data(), O_CLOEXEC));
        if (fd.get() < 0) return fail("cannot make the installer file", errno);
        for (std::size_t done = 0; done < installer.size();) {
            ssize_t n = ::write(fd.get(), installer.data() + done, installer.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail("cannot write the installer file", errno);
            done += static_cast<std::size_t>(n);
        }
        if (fchmod(fd.get(), S_IRWXU) != 0) return fail("cannot make the installer executable", errno);
        if (fd.close() != 0) return fail("cannot write the installer file", errno);
        auto started = detail::spawn_detached(path, linux_installer_arguments(mode), detail::Lookup::exact_path);
        if (!started) return std::unexpected(started.error());
        return {};
    }

    std::expected<void, std::string> open_page(const std::string& address) const override {
        auto lookup = options_.opener.find('/') == std::string::npos ? detail::Lookup::search_path
                                                                     : detail::Lookup::exact_path;
        return detail::spawn_detached(options_.opener, {address}, lookup);
    }

private:
    std::filesystem::path temp_root() const {
        if (options_.temp_root) return *options_.temp_root;
        const char* tmpdir = std::getenv("TMPDIR");
        return tmpdir && *tmpdir == '/' ? tmpdir : "/tmp";
    }

    LinuxPlatformOptions options_;
};

}  // namespace

std::vector<std::string> linux_installer_arguments(InstallMode mode) {
    switch (mode) {
    case InstallMode::passive: return {"--passive", "--relaunch"};
    case InstallMode::quiet: return {"--quiet", "--relaunch"};
    case InstallMode::basic_ui: break;
    }
    return {"--relaunch"};
}

std::shared_ptr<const UpdatePlatform> make_linux_platform(LinuxPlatformOptions options) {
    return std::make_shared<const LinuxPlatform>(std::move(options));
}

std::shared_ptr<const UpdatePlatform> make_system_platform() { return make_linux_platform(); }

}  // namespace qelva::host
