// Linux: an installed copy is marked by "uninstall.sh" beside its executable;
// the installer is an executable file, kept in a private folder under
// $TMPDIR (installer_file.hpp), started with the install mode and
// "--relaunch"; pages open through xdg-open.
#include <cstdlib>
#include <system_error>

#include "host/update/detail/spawn_detached.hpp"
#include "host/update/platform.hpp"

namespace qelva::host {
namespace {

// UpdatePlatform for Linux; the options can replace the executable path, the temporary root and
// the program that opens pages.
class LinuxPlatform final : public UpdatePlatform {
public:
    explicit LinuxPlatform(LinuxPlatformOptions options) : options_(std::move(options)) {}

    bool is_portable() const override {
        if (options_.executable) return is_portable_copy(*options_.executable);
        std::error_code ec;
        auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
        // If /proc/self/exe cannot be read, the copy is taken as portable.
        return ec || is_portable_copy(executable);
    }

    std::expected<InstallerFile, std::string> create_installer_file() const override {
        return InstallerFile::create(temp_root());
    }

    std::expected<void, std::string> start_installer(InstallerFile& installer, InstallMode mode) const override {
        // finish closes the file first; if it fails nothing is started. keep is called only after
        // a successful start, so after a failed start the folder is still removed with the object.
        if (auto ready = installer.finish(); !ready) return ready;
        auto started =
            detail::spawn_detached(installer.path().string(), linux_installer_arguments(mode), detail::Lookup::exact_path);
        if (!started) return std::unexpected(started.error());
        installer.keep();
        return {};
    }

    void remove_earlier_installers() const override { remove_earlier_installer_folders(temp_root()); }

    std::expected<void, std::string> open_page(const std::string& address) const override {
        // An opener with no slash, such as "xdg-open", is looked up on PATH; one that contains a
        // slash is run as given.
        auto lookup = options_.opener.find('/') == std::string::npos ? detail::Lookup::search_path
                                                                     : detail::Lookup::exact_path;
        return detail::spawn_detached(options_.opener, {address}, lookup);
    }

private:
    std::filesystem::path temp_root() const {
        if (options_.temp_root) return *options_.temp_root;
        const char* tmpdir = std::getenv("TMPDIR");
        // An empty or relative TMPDIR is ignored and /tmp is used.
        return tmpdir && *tmpdir == '/' ? tmpdir : "/tmp";
    }

    LinuxPlatformOptions options_;
};

}  // namespace

// For example, passive gives "--passive --relaunch"; basic_ui adds no mode flag, only
// "--relaunch".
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
