#pragma once
// Text at the Windows boundary: the program keeps UTF-8 throughout and
// converts only where a Windows call takes or gives UTF-16; system errors
// become their message text at once, on the thread that saw them.
#include <windows.h>

#include <string>
#include <string_view>

namespace qelva::host::win {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for an error code or HRESULT, with the number, e.g.
// "Access is denied. (error 5)".
std::string error_text(DWORD error);
std::string hresult_text(HRESULT result);

}  // namespace qelva::host::win
