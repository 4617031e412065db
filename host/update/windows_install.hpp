#pragma once
// How a Windows copy tells whether it was installed, and how the next MSI is
// handed to the system. Pure, so the rules are tested on any system.
//
// The MSI (packaging/windows/qelva-desktop.wxs) installs for the user alone
// into "%LOCALAPPDATA%\Programs\QELVA Konfiguration", and Windows keeps its
// uninstall entry; a copy whose executable lies in exactly that folder was
// installed and updates itself through msiexec. Any other copy (unpacked
// from an archive, run from a stick or a build folder) is portable.
#include <string>
#include <string_view>
#include <vector>

#include "host/update/update_settings.hpp"

namespace qelva::host {

inline constexpr std::string_view windows_install_folder = "QELVA Konfiguration";

// `executable` and `local_app_data` are Windows paths in UTF-8 ("\" or "/"
// as separators, any letter case). An empty `local_app_data` (the folder is
// unknown) means portable.
bool is_windows_installed_copy(std::string_view executable, std::string_view local_app_data);

// msiexec's arguments for installing `msi` in `mode`: "/i", the file, and
// "/passive", "/quiet" or nothing for the full dialogs.
std::vector<std::string> msiexec_arguments(const std::string& msi, InstallMode mode);

}  // namespace qelva::host
