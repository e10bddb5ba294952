# One slice of the macOS bundle: arm64. tools/macos/build.sh builds both slices.
set(QP_MACOS_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-macos.cmake)
