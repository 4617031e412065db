# Writes the build identifier the page's footer shows into a C++ header, the
# same the page's build takes: QELVA_BUILD_ID when set, else the short commit
# hash of the checkout, else "dev". Run at every build; the header is
# rewritten only when the identifier changed.
#   cmake -DOUTPUT=<file.hpp> -DSOURCE_DIR=<checkout> -P build_id.cmake
set(id "$ENV{QELVA_BUILD_ID}")
if(id STREQUAL "")
  execute_process(
    COMMAND git rev-parse --short HEAD
    WORKING_DIRECTORY ${SOURCE_DIR}
    OUTPUT_VARIABLE id
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed
    ERROR_QUIET)
  if(failed OR id STREQUAL "")
    set(id "dev")
  endif()
endif()
set(text "// Generated at build time by cmake/build_id.cmake; do not edit.
#pragma once
#include <string_view>

namespace qelva::build {
inline constexpr std::string_view build_id = \"${id}\";
}  // namespace qelva::build
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${text}")
