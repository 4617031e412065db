/*
 * Tests the Windows-only update rules. is_windows_installed_copy receives the executable's path
 * and the per-user local folder. It must be true only for the executable sitting directly in
 * Programs\QELVA Konfiguration under that folder, matched regardless of letter case and slash
 * direction. msiexec_arguments must turn each InstallMode into an "/i" command for the downloaded
 * file, adding the mode's switch.
 */
#include <gtest/gtest.h>

#include "host/update/windows_install.hpp"

namespace qelva::host {
namespace {

// A subfolder, a suffixed folder name, the Programs folder itself, a download folder, another
// drive, a folder path without a file, and an empty path all fail. A local folder given with a
// trailing backslash still matches.
TEST(WindowsInstallTest, OnlyTheMsiInstallFolderMakesAnInstalledCopy) {
    const std::string_view local = R"(C:\Users\Anna Müller\AppData\Local)";
    const std::pair<std::string_view, bool> cases[] = {
        {R"(C:\Users\Anna Müller\AppData\Local\Programs\QELVA Konfiguration\qelva-desktop.exe)", true},
        {R"(c:\users\anna müller\appdata\local\programs\qelva konfiguration\QELVA-DESKTOP.EXE)", true},
        {"C:/Users/Anna Müller/AppData/Local/Programs/QELVA Konfiguration/qelva-desktop.exe", true},
        {R"(C:\Users\Anna Müller\AppData\Local\Programs\QELVA Konfiguration\bin\qelva-desktop.exe)", false},
        {R"(C:\Users\Anna Müller\AppData\Local\Programs\QELVA Konfiguration 2\qelva-desktop.exe)", false},
        {R"(C:\Users\Anna Müller\AppData\Local\Programs\qelva-desktop.exe)", false},
        {R"(C:\Users\Anna Müller\Downloads\qelva\qelva-desktop.exe)", false},
        {R"(E:\QELVA Konfiguration\qelva-desktop.exe)", false},
        {R"(C:\Users\Anna Müller\AppData\Local\Programs\QELVA Konfiguration\)", false},
        {"", false},
    };
    for (const auto& [executable, installed] : cases)
        EXPECT_EQ(is_windows_installed_copy(executable, local), installed) << executable;
    EXPECT_TRUE(is_windows_installed_copy(R"(C:\L\Programs\QELVA Konfiguration\qelva-desktop.exe)", R"(C:\L\)"));
    EXPECT_FALSE(is_windows_installed_copy(R"(\Programs\QELVA Konfiguration\qelva-desktop.exe)", ""))
        << "without the per-user folder nothing counts as installed";
}

TEST(WindowsInstallTest, MsiexecInstallsTheFileInTheChosenMode) {
    const std::string msi = R"(C:\Temp\qelva-update-1\qelva-desktop-0.2.0-windows-x86_64.msi)";
    EXPECT_EQ(msiexec_arguments(msi, InstallMode::passive), (std::vector<std::string>{"/i", msi, "/passive"}));
    EXPECT_EQ(msiexec_arguments(msi, InstallMode::quiet), (std::vector<std::string>{"/i", msi, "/quiet"}));
    // basic_ui adds no switch, which leaves msiexec's full dialogs.
    EXPECT_EQ(msiexec_arguments(msi, InstallMode::basic_ui), (std::vector<std::string>{"/i", msi}));
}

}  // namespace
}  // namespace qelva::host
