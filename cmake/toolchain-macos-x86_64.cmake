# One slice of the macOS bundle: x86_64. tools/macos/build.sh builds both slices.
set(QP_MACOS_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-macos.cmake)
