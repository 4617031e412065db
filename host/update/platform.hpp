#pragma once
// The parts of updating that differ between operating systems: whether this
// copy was installed, how a verified installer is started, and how the
// download page is opened. Implementations are immutable and may be used from
// several worker threads at once.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/update/installer_file.hpp"
#include "host/update/update_settings.hpp"

namespace qelva::host {

class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;
    // A copy counts as portable unless its installer marked it as installed;
    // also when the program's own location cannot be found.
    virtual bool is_portable() const = 0;
    // A private file for the next installer to download into.
    virtual std::expected<InstallerFile, std::string> create_installer_file() const = 0;
    // Starts the installer detached from this process and returns at once;
    // its folder stays for it. `installer` has been verified; nothing else is
    // ever started.
    virtual std::expected<void, std::string> start_installer(InstallerFile& installer, InstallMode mode) const = 0;
    // Removes what earlier installs left behind; called when the program starts.
    virtual void remove_earlier_installers() const = 0;
    // Opens `address` in the user's browser without waiting for it.
    virtual std::expected<void, std::string> open_page(const std::string& address) const = 0;
};

// The manifest's platform key of this build, "{os}-{arch}", e.g. "linux-x86_64".
std::string_view platform_target();

// The file an installer leaves beside the executable of an installed copy:
// "uninstall.exe" on Windows, "uninstall.sh" on Linux.
std::string_view installed_marker();

// A copy is portable unless the marker lies in its executable's folder; an
// empty path or one without a folder (the location is unknown) is portable.
bool is_portable_copy(const std::filesystem::path& executable);

// The platform of the running system.
std::shared_ptr<const UpdatePlatform> make_system_platform();

#ifdef __linux__
struct LinuxPlatformOptions {
    std::optional<std::filesystem::path> executable;  // default: /proc/self/exe
    std::string opener = "xdg-open";                  // looked up in PATH unless it holds a "/"
    std::optional<std::filesystem::path> temp_root;   // default: $TMPDIR, else /tmp
};

// The arguments the installer gets: the install mode ("--passive", "--quiet",
// none for basicUi) and "--relaunch", which asks it to start the program
// again when it has finished.
std::vector<std::string> linux_installer_arguments(InstallMode mode);

std::shared_ptr<const UpdatePlatform> make_linux_platform(LinuxPlatformOptions options = {});
#endif

}  // namespace qelva::host
