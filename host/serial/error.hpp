#pragma once
// Errors of the port layer. The kind tells the caller what to do next: fix
// the call (caller), look at the system's reason and perhaps try again
// (system), or give up on this platform (unsupported). The message is what
// the link commands pass on unchanged, so it is read from the system at once,
// on the failing thread, before anything else can overwrite errno.
#include <string>

namespace qelva::serial {

enum class ErrorKind {
    caller,       // the call itself was wrong: not a serial port, bad baud rate
    system,       // the operating system refused; `code` holds its error number
    unsupported,  // this platform or device cannot do what was asked
};

struct Error {
    ErrorKind kind = ErrorKind::system;
    std::string message;
    int code = 0;  // the system's error number for ErrorKind::system, else 0
};

// The system's own text for an error number, e.g. "No such file or directory".
std::string system_error_text(int code);

Error caller_error(std::string message);
// Reads the text of `code` right away; pass errno (GetLastError() on
// Windows) before calling anything else.
Error system_error(int code);
Error system_error(int code, std::string message);
Error unsupported_error(std::string message);

// The text for a port that another program (or another open of ours) holds.
inline constexpr const char* port_in_use_text = "port in use by another program";

}  // namespace qelva::serial
