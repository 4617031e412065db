# Test programs are built for a short build, not for speed of their own:
# their sources compile without optimisation, keep only line tables (enough
# for a failure's backtrace) and compile in batches of several files
# (CMake's unity build); each measure about halves their compile time. The
# code under test is not touched: it lives in the libraries the programs
# link, which keep the build's own flags and compile file by file (so a
# missing include there still fails the build), and the tests still check
# what ships.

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
  foreach(program IN LISTS programs)
    # Placed after the build type's flags on the command line, so they win.
    target_compile_options(${program} PRIVATE -O0 -g1)
    # Each batch instantiates the test framework's and the JSON library's
    # templates once instead of once per file.
    set_target_properties(${program} PROPERTIES UNITY_BUILD ON)
  endforeach()
endfunction()

# Registers a GoogleTest program with ctest. Natively each test case is a
# ctest test of its own (found by running the program once at build time);
# a cross-built program runs under the emulator, where each start costs
# about a second, so it is one ctest test that runs all its cases at once.
function(qelva_discover_tests target)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target})
  else()
    gtest_discover_tests(${target} ${ARGN})
  endif()
endfunction()
