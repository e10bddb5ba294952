# Cross-compiles for Windows x64 with Debian's mingw-w64 (gcc 12).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake
# The posix thread variant is used because its libstdc++ has std::mutex and std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(QP_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QP_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${QP_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${QP_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

# Libraries and headers come from the mingw sysroot only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${QP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its own C++ runtime and winpthread: a clean Windows (and a bare wine
# prefix) has no libstdc++-6.dll, libgcc_s_seh-1.dll or libwinpthread-1.dll to load.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Lets ctest (and gtest_discover_tests) start the Windows test programs under wine + Xvfb.
get_filename_component(QP_WINE_RUNNER "${CMAKE_CURRENT_LIST_DIR}/../tools/windows/run-under-wine.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QP_WINE_RUNNER}")
