#pragma once
// What the Windows window's files share (the window itself:
// webview2_window.cpp; the save dialog: save_dialog_windows.cpp).
#include <windows.h>

#include <string_view>

#include "host/window/save_service.hpp"

namespace qelva::host::win {

// The page's origin in WebView2: one fixed HTTPS host name that no network
// has (".invalid" is reserved for that), answered from memory for every
// request; WebView2 treats it as a secure origin, so 'self' in the policy is
// exactly the embedded content.
inline constexpr std::string_view page_origin = "https://app.qelva.invalid";

// Shows the native save dialog, modal to `owner`, and returns the user's
// choice. Runs a nested message loop: call it from the window's own
// messages, never from inside a WebView2 event.
SaveChoice show_save_dialog(HWND owner, const SaveRequest& request);

}  // namespace qelva::host::win
