#pragma once
// The known names a mistyped one was probably meant to be, for answers such
// as "unknown device 'rozoviz'; did you mean 'rozOviz'?". Names compare
// without regard to case; a name counts as near when it differs by a few
// typed characters (one for short names, up to a third of the longer one) or
// when the given text is the start of it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelva::cli {

// The near names, nearest first (the known order among equals), at most
// `at_most` of them; none when nothing is near.
std::vector<std::string> nearest_names(std::string_view given, std::span<const std::string> known,
                                       std::size_t at_most = 3);

// "; did you mean 'a'?" or "; did you mean 'a' or 'b'?", empty when nothing is near.
std::string did_you_mean(std::string_view given, std::span<const std::string> known);

// "a, b, c": the names in their order.
std::string name_list(std::span<const std::string> names);

}  // namespace qelva::cli
