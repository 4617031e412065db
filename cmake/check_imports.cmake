# The layering of the sources, checked by what they include or import.
#
# With ENGINE_DIR: fails when a source of the engine includes an
# operating-system, clock, thread, file, console or serial header: the engine
# performs no input or output of its own and must build for WebAssembly.
# Tests are exempt from that, but not from the second rule: no file under
# engine/, tests included, includes host or command-line code, so the engine
# and its tests build and run without the host.
#
# With UI_SRC: fails when a file of a feature of the page (any folder under
# ui/src/ but app/) imports the application in app/. The application puts
# the features together; what several of them need lives in shared/, so a
# feature can be read, tried and changed without the whole application.
#
# Usage: cmake -DENGINE_DIR=<dir> [-DCHECK_TESTS=ON] -P check_imports.cmake
#        cmake -DUI_SRC=<ui/src> -P check_imports.cmake
if(UI_SRC)
  # Relative imports only: the page has no path aliases. `from "…"`, `import "…"` and `import("…")` alike.
  set(import_pattern "(from|import)[ \t]*\\(?[ \t]*[\"'](\\.[^\"']*)[\"']")
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
    "${UI_SRC}/*.ts" "${UI_SRC}/*.tsx" "${UI_SRC}/*.js" "${UI_SRC}/*.mjs")
  set(app_dir "${UI_SRC}/app")
  set(found "")
  set(count 0)
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH relative "${UI_SRC}" "${source}")
    if(NOT relative MATCHES "^[^/]+/" OR relative MATCHES "^app/")
      continue()
    endif()
    math(EXPR count "${count} + 1")
    get_filename_component(dir "${source}" DIRECTORY)
    file(STRINGS "${source}" lines REGEX "(from|import)[ \t]*\\(?[ \t]*[\"']\\.")
    foreach(line IN LISTS lines)
      string(REGEX MATCHALL "${import_pattern}" imports "${line}")
      foreach(import IN LISTS imports)
        string(REGEX REPLACE "${import_pattern}" "\\2" target "${import}")
        get_filename_component(resolved "${target}" ABSOLUTE BASE_DIR "${dir}")
        string(FIND "${resolved}/" "${app_dir}/" at)
        if(at EQUAL 0)
          string(APPEND found "\n  ${relative}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(found)
    message(FATAL_ERROR "features of the page import the application (app/):${found}")
  endif()
  message(STATUS "${count} feature sources of the page checked")
  return()
endif()

if(NOT ENGINE_DIR)
  message(FATAL_ERROR "neither ENGINE_DIR nor UI_SRC given")
endif()

set(forbidden
  "chrono" "ctime" "time\\.h" "sys/.*" "unistd\\.h" "fcntl\\.h" "termios\\.h" "windows\\.h" "winbase\\.h"
  "thread" "mutex" "condition_variable" "future" "pthread\\.h" "semaphore" "stop_token"
  "fstream" "iostream" "filesystem" "cstdio" "stdio\\.h" "random"
  "libserialport.*" "libudev\\.h" "gtk/.*" "webkit.*" "curl/.*" "sodium.*")
list(JOIN forbidden "|" alternatives)
set(pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](${alternatives})[>\"]")
set(host_pattern "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*(host|cli)/")

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${ENGINE_DIR}/*.hpp" "${ENGINE_DIR}/*.cpp" "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cc")
set(found "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${ENGINE_DIR}" "${source}")
  set(os_headers_checked TRUE)
  if(relative MATCHES "(^|/)tests/" AND NOT CHECK_TESTS)
    set(os_headers_checked FALSE)
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${host_pattern}" OR (os_headers_checked AND line MATCHES "${pattern}"))
      string(APPEND found "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "the engine includes headers it must not use:${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} engine sources checked")
