# Cross-compiles one macOS slice without an Apple SDK (included by toolchain-macos-<arch>.cmake,
# which sets QP_MACOS_ARCH). Zig 0.11 compiles: it brings the macOS libc headers, libSystem's
# stub and libc++. LLVM's ld64.lld links the slice (cmake/MacOSSlice.cmake), since Zig's own
# Mach-O linker makes no bundles. tools/macos/build.sh joins the slices into the bundle.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)  # Darwin 20: macOS 11
set(CMAKE_SYSTEM_PROCESSOR ${QP_MACOS_ARCH})

# The lowest macOS whose libc++ Zig 0.11 compiles; stub and headers are of the same release.
set(QP_MACOS_MIN_VERSION 11.0)

include(${CMAKE_CURRENT_LIST_DIR}/CacheFolder.cmake)
set(QP_ZIG_DIR "${QP_CACHE_FOLDER}/zig-0.11.0" CACHE PATH "Zig 0.11.0 (fetched by tools/install-deps.sh)")
if(NOT EXISTS "${QP_ZIG_DIR}/zig")
  message(FATAL_ERROR "Zig not found in ${QP_ZIG_DIR}: run tools/install-deps.sh, which fetches it")
endif()

set(QP_MACOS_LIBSYSTEM_STUB "${QP_ZIG_DIR}/lib/libc/darwin/libSystem.11.tbd" CACHE INTERNAL
    "libSystem's stub the slices link against (tools/macos/check.sh checks the imports against it)")

if(QP_MACOS_ARCH STREQUAL "arm64")
  set(qp_zig_target aarch64-macos.${QP_MACOS_MIN_VERSION})
else()
  set(qp_zig_target ${QP_MACOS_ARCH}-macos.${QP_MACOS_MIN_VERSION})
endif()
set(CMAKE_C_COMPILER "${QP_ZIG_DIR}/zig" cc -target ${qp_zig_target})
set(CMAKE_CXX_COMPILER "${QP_ZIG_DIR}/zig" c++ -target ${qp_zig_target})
# Zig's headers in debug information under a fixed name, like our own sources.
set(CMAKE_C_FLAGS_INIT "-ffile-prefix-map=${QP_ZIG_DIR}=/zig")
set(CMAKE_CXX_FLAGS_INIT "-ffile-prefix-map=${QP_ZIG_DIR}=/zig")
set(CMAKE_AR llvm-ar-19 CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB llvm-ranlib-19 CACHE FILEPATH "Ranlib")
# The compiler checks compile only: linking is ld64.lld's job, not the compiler driver's.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QP_MACOS_ARCH QP_ZIG_DIR)

set(CMAKE_FIND_ROOT_PATH "${QP_ZIG_DIR}/lib/libc")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
