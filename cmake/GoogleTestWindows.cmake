# GoogleTest for the cross-built Windows tests: compiled from the source tree Debian ships in
# the googletest package (the installed libgtest is a Linux library). Provides the usual
# GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main targets.
set(QP_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree for the Windows build")
if(NOT EXISTS "${QP_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR
    "GoogleTest source not found in ${QP_GOOGLETEST_SOURCE_DIR}.\n"
    "Run tools/install-deps.sh (Debian's googletest package, pulled in by libgtest-dev, ships it), "
    "or point -DQP_GOOGLETEST_SOURCE_DIR=<dir> at a GoogleTest release.")
endif()

if(NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Static libraries, so that test programs need no gtest DLL beside them under wine.
  set(BUILD_SHARED_LIBS OFF)
  add_subdirectory("${QP_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

  # Their headers are third-party: our warning flags (and -Werror) must not apply to them.
  foreach(qp_gtest_target gtest gtest_main gmock gmock_main)
    get_target_property(qp_gtest_includes ${qp_gtest_target} INTERFACE_INCLUDE_DIRECTORIES)
    if(qp_gtest_includes)
      set_target_properties(${qp_gtest_target} PROPERTIES
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${qp_gtest_includes}")
    endif()
  endforeach()
endif()
