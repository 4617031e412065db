// The navigation policy's WebKitGTK glue (the rules: navigation_rules.hpp):
// the page cannot navigate its window elsewhere, open windows or be granted a
// permission; responses pass.
#include "host/window/detail/window_state.hpp"
#include "host/window/navigation_rules.hpp"

namespace qelva::host::detail {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && address &&
        navigation_allowed(address, page_origin()))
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
