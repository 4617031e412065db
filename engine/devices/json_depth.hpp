#pragma once
// How deeply a JSON text given to the engine may nest: description files and
// the documents handed to its interface (configuration files above all). None of them
// needs more than a handful of levels; a deeper text is refused when it is
// read, so that no walk over a value (copying, comparing, printing) can run
// out of stack on a hostile file.
#include <cstddef>

namespace qelva::devices {

inline constexpr std::size_t max_json_depth = 64;

}  // namespace qelva::devices
