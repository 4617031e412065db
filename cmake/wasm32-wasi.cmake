# Toolchain for the engine as a WebAssembly reactor module (clang-16, wasi-libc,
# libc++ for wasm32-wasi from Debian's packages).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_VERSION 1)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(triple wasm32-wasi)

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_AR llvm-ar-16 CACHE FILEPATH "")
set(CMAKE_RANLIB llvm-ranlib-16 CACHE FILEPATH "")
set(CMAKE_C_COMPILER_TARGET ${triple})
set(CMAKE_CXX_COMPILER_TARGET ${triple})
set(CMAKE_SYSROOT /usr)

set(CMAKE_C_FLAGS_INIT "--target=${triple}")
set(CMAKE_CXX_FLAGS_INIT "--target=${triple} -nostdinc++ -isystem /usr/lib/llvm-16/include/wasm32-wasi/c++/v1 -fno-exceptions -DJSON_HAS_FILESYSTEM=0 -DJSON_HAS_EXPERIMENTAL_FILESYSTEM=0 -DJSON_NOEXCEPTION")
set(CMAKE_EXE_LINKER_FLAGS_INIT "--target=${triple} -L/usr/lib/llvm-16/lib/wasm32-wasi -mexec-model=reactor -fuse-ld=lld")
set(CMAKE_EXECUTABLE_SUFFIX ".wasm")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
