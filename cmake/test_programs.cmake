# Test programs are built for a short build, not for speed of their own:
# their sources compile without optimisation, and the headers nearly every
# test includes (GoogleTest, nlohmann JSON and the standard library's most
# used) are parsed once for all of them instead of once per source. The code
# under test is not touched: it lives in the libraries the programs link,
# which keep the build's own flags, so the tests still check what ships.
# Failures still get a backtrace with lines: -g1 keeps the line tables.

set(QELVA_TEST_PRECOMPILED_HEADERS
  <gtest/gtest.h> <nlohmann/json.hpp>
  <algorithm> <cstdint> <expected> <functional> <map> <memory> <optional>
  <span> <string> <string_view> <utility> <variant> <vector>)

# Every executable target named *_tests in `dir` and the folders below it.
function(qelva_collect_test_programs dir out)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qelva_collect_test_programs(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qelva_tune_test_programs)
  qelva_collect_test_programs(${PROJECT_SOURCE_DIR} programs)
  if(NOT programs)
    return()
  endif()
  # One precompiled header serves them all: the programs are compiled with
  # the same flags, which is what the compiler checks before it takes one.
  list(POP_FRONT programs first)
  target_precompile_headers(${first} PRIVATE ${QELVA_TEST_PRECOMPILED_HEADERS})
  foreach(program IN LISTS programs)
    target_precompile_headers(${program} REUSE_FROM ${first})
  endforeach()
  foreach(program IN ITEMS ${first} ${programs})
    # Placed after the build type's flags on the command line, so they win.
    # -pthread, which the window's programs get from GTK's flags, goes to
    # every program: a header precompiled without it serves none of them.
    target_compile_options(${program} PRIVATE -O0 -g1 -pthread)
  endforeach()
endfunction()
