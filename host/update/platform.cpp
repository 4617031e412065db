/*
 * Computes this build's manifest platform key at compile time from operating-system and processor
 * macros, and treats a copy as portable unless the installed marker lies beside its executable.
 */
#include "host/update/platform.hpp"

namespace qelva::host {

std::string_view platform_target() {
#if defined(_WIN32)
#define QELVA_OS "windows"
#elif defined(__APPLE__)
#define QELVA_OS "darwin"
#else
#define QELVA_OS "linux"
#endif
#if defined(__x86_64__) || defined(_M_X64)
    return QELVA_OS "-x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return QELVA_OS "-aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return QELVA_OS "-i686";
#elif defined(__arm__)
    return QELVA_OS "-armv7";
#else
#error "unknown processor architecture: add its manifest key here"
#endif
#undef QELVA_OS
}

std::string_view installed_marker() {
#if defined(_WIN32)
    return "uninstall.exe";
#else
    return "uninstall.sh";
#endif
}

bool is_portable_copy(const std::filesystem::path& executable) {
    if (executable.empty() || !executable.has_parent_path()) return true;
    std::error_code ec;
    // With an error code, an existence check that fails (for example, unreadable folder) yields
    // false, so the copy counts as portable.
    return !std::filesystem::exists(executable.parent_path() / installed_marker(), ec);
}

}  // namespace qelva::host
