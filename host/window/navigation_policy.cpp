// The navigation policy: nothing is loaded from outside the program. The page
// cannot navigate its window elsewhere (where another site would reach the
// command channel), open windows or be granted a permission; downloads and
// responses of its own origin pass.
#include "host/window/detail/window_state.hpp"

namespace qelva::host::detail {
namespace {

bool is_own_content(const char* address) {
    if (!address) return false;
    std::string_view a(address);
    const std::string origin = page_origin() + "/";
    return a.starts_with(origin) || a == "about:blank";
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string own_blob = "blob:" + page_origin() + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_own_content(address) || g_str_has_prefix(address ? address : "", own_blob.c_str())))
        return FALSE;
    g_debug("refused to open %s", address ? address : "(nothing)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

}  // namespace

void apply_navigation_policy(WebKitWebView* view, Desktop* desktop) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), desktop);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), desktop);
    // No pop-up windows: returning nothing refuses them.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr;
                     }),
                     nullptr);
}

}  // namespace qelva::host::detail
