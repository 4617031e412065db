# Fails when a source of the engine includes an operating-system, clock,
# thread, file, console or serial header: the engine performs no input or
# output of its own and must build for WebAssembly. Tests are exempt from
# that, but not from the second rule: no file under engine/, tests included,
# includes host or command-line code, so the engine and its tests build and
# run without the host.
# Usage: cmake -DENGINE_DIR=<dir> -P check_engine_includes.cmake
if(NOT ENGINE_DIR)
  message(FATAL_ERROR "ENGINE_DIR not given")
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
