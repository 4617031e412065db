#pragma once
// What the page may open, the same in every window: nothing is loaded from
// outside the program. The page's own content (addresses under its origin),
// a blank page, and blob: addresses its own origin made (what the page hands
// out to save) may be opened in its window; anything else would put another
// site where the command channel is reachable, and is refused. New windows
// are never opened.
#include <optional>
#include <string>
#include <string_view>

namespace qelva::host {

// `origin` is the page's origin without a trailing slash,
// e.g. "qelva://app" or "https://app.qelva.invalid".
bool navigation_allowed(std::string_view address, std::string_view origin);

// The path of an address under `origin`, without query and fragment and
// still percent-encoded: "https://app.qelva.invalid/a/b.js?v=1" -> "/a/b.js".
// Nothing when the address does not lie under the origin.
std::optional<std::string> path_under_origin(std::string_view address, std::string_view origin);

}  // namespace qelva::host
