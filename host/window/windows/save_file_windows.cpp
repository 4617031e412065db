// Writing a chosen file on Windows: a temporary file beside the target,
// flushed, then moved over the target in one step, so a failed write never
// leaves a half-written file under the chosen name. A new file takes its
// folder's permissions (the user's own folders are private to the user); a
// replaced file keeps its own. Folders and devices are refused.
#include <atomic>

#include "host/window/save_service.hpp"
#include "host/window/windows/win_text.hpp"

namespace qelva::host {

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes) {
    const auto refuse = [&](const std::string& why) -> std::expected<void, std::string> {
        return std::unexpected("cannot write '" + path.string() + "': " + why);
    };
    const std::wstring target = path.wstring();
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return refuse("it is not a regular file");
    if (target.starts_with(L"\\\\.\\")) return refuse("it is not a regular file");

    static std::atomic<unsigned> counter{0};
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = target + L".part-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file == INVALID_HANDLE_VALUE) return refuse(win::error_text(GetLastError()));
    auto fail = [&](DWORD error) -> std::expected<void, std::string> {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        DeleteFileW(temp.c_str());
        return refuse(win::error_text(error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + written, piece, &n, nullptr)) return fail(GetLastError());
        written += n;
    }
    if (!FlushFileBuffers(file)) return fail(GetLastError());
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    return {};
}

}  // namespace qelva::host
