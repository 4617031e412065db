#include "host/serial/error.hpp"

#include <cstring>

namespace qelva::serial {

std::string system_error_text(int code) {
    char buffer[256];
    // The GNU strerror_r returns a pointer that may or may not be `buffer`.
    const char* text = ::strerror_r(code, buffer, sizeof buffer);
    return text != nullptr ? std::string(text) : "error " + std::to_string(code);
}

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
