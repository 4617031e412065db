#include "host/serial/error.hpp"

#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "host/serial/detail/wide_text_windows.hpp"
#endif

namespace qelva::serial {

#ifdef _WIN32
// On Windows the code is a system error code (GetLastError), and the text
// the system's message for it, without its closing line break.
std::string system_error_text(int code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "error " + std::to_string(code);
    std::string message = detail::utf8_from_wide(std::wstring_view(text, length));
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}
#else
std::string system_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be `buffer`.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}
#endif

Error caller_error(std::string message) {
    return Error{ErrorKind::caller, std::move(message), 0};
}

Error system_error(int code) {
    return Error{ErrorKind::system, system_error_text(code), code};
}

Error system_error(int code, std::string message) {
    return Error{ErrorKind::system, std::move(message), code};
}

Error unsupported_error(std::string message) {
    return Error{ErrorKind::unsupported, std::move(message), 0};
}

}  // namespace qelva::serial
