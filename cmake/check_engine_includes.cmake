# Fails when a source of the engine includes an operating-system, clock,
# thread, file, console or serial header: the engine performs no input or
# output of its own and must build for WebAssembly. Tests are exempt.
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

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${ENGINE_DIR}/*.hpp" "${ENGINE_DIR}/*.cpp" "${ENGINE_DIR}/*.h" "${ENGINE_DIR}/*.cc")
set(found "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${ENGINE_DIR}" "${source}")
  if(relative MATCHES "(^|/)tests/" AND NOT CHECK_TESTS)
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "${pattern}")
      string(APPEND found "\n  ${source}: ${line}")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "the engine includes headers it must not use:${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} engine sources checked")
