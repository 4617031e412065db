#include "host/update/windows_install.hpp"

namespace qelva::host {
namespace {

// Windows compares paths case-insensitively; folding ASCII is enough here,
// since the folder names this compares against are ASCII and the rest of the
// two paths must match the same bytes.
std::string normalized(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '/') c = '\\';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\' && !out.empty() && out.back() == '\\') continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

}  // namespace

bool is_windows_installed_copy(std::string_view executable, std::string_view local_app_data) {
    const std::string root = normalized(local_app_data);
    if (root.empty()) return false;
    const std::string folder = root + "\\programs\\" + normalized(windows_install_folder) + "\\";
    const std::string file = normalized(executable);
    if (!file.starts_with(folder)) return false;
    const std::string_view name = std::string_view(file).substr(folder.size());
    return !name.empty() && name.find('\\') == std::string_view::npos;
}

std::vector<std::string> msiexec_arguments(const std::string& msi, InstallMode mode) {
    std::vector<std::string> arguments{"/i", msi};
    switch (mode) {
    case InstallMode::passive: arguments.push_back("/passive"); break;
    case InstallMode::quiet: arguments.push_back("/quiet"); break;
    case InstallMode::basic_ui: break;
    }
    return arguments;
}

}  // namespace qelva::host
