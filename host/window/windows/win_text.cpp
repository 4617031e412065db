/*
 * Converts text between UTF-8 and UTF-16 through the Win32 conversion calls, and turns Windows
 * error codes and HRESULTs into their system message followed by the number. Both error functions
 * share one helper that asks the system for the text; when it has none, each caller falls back to
 * a generic phrase.
 */
#include "host/window/windows/win_text.hpp"

#include <cstdio>

namespace qelva::host::win {
namespace {

// FormatMessageW allocates the buffer itself and writes its address into text, which is why a
// pointer to the pointer is passed. The buffer is released with LocalFree even when the conversion
// is skipped. The trailing line break that system messages carry is trimmed.
std::string message_of(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = n && text ? narrow(std::wstring_view(text, n)) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The first call only measures the result. Empty input returns before this call because the
    // call rejects a zero length.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string error_text(DWORD error) {
    auto message = message_of(error);
    return (message.empty() ? std::string("system error") : message) + " (error " + std::to_string(error) + ")";
}

std::string hresult_text(HRESULT result) {
    char number[16];
    // Eight hex digits, as in 0x80070005, fit the buffer with room to spare.
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
    auto message = message_of(static_cast<DWORD>(result));
    return (message.empty() ? std::string("failure") : message) + " (" + number + ")";
}

}  // namespace qelva::host::win
