# GLEW compiled into whatever links `qp_glew` (Windows and macOS): no GLEW library to ship.
# The source is GLEW's own release, fetched (never committed) by tools/install-deps.sh.
include(${CMAKE_CURRENT_LIST_DIR}/CacheFolder.cmake)
set(QP_GLEW_SOURCE_DIR "${QP_CACHE_FOLDER}/glew" CACHE PATH
    "GLEW 2.2 source tree (src/glew.c, include/GL/glew.h) for the Windows and macOS builds")

foreach(required src/glew.c include/GL/glew.h include/GL/wglew.h)
  if(NOT EXISTS "${QP_GLEW_SOURCE_DIR}/${required}")
    message(FATAL_ERROR
      "GLEW source not found: ${QP_GLEW_SOURCE_DIR}/${required} is missing.\n"
      "Run tools/install-deps.sh (it fetches GLEW's source into the cache folder it prints), "
      "or point -DQP_GLEW_SOURCE_DIR=<dir> at an unpacked GLEW 2.2 release.")
  endif()
endforeach()

if(APPLE)
  # Objects, linked by ld64.lld with the plugin's own (cmake/MacOSSlice.cmake). GLEW finds every
  # entry point in OpenGL.framework with dlopen; GLEW_NO_GLU keeps <OpenGL/glu.h> out.
  add_library(qp_glew OBJECT "${QP_GLEW_SOURCE_DIR}/src/glew.c")
  target_compile_definitions(qp_glew PUBLIC GLEW_STATIC GLEW_NO_GLU)
  target_compile_options(qp_glew PRIVATE ${QP_REPRODUCIBLE_FLAGS} "-ffile-prefix-map=${QP_GLEW_SOURCE_DIR}=/glew")
else()
  add_library(qp_glew STATIC "${QP_GLEW_SOURCE_DIR}/src/glew.c")
  target_compile_definitions(qp_glew PUBLIC GLEW_STATIC)
  target_link_libraries(qp_glew PUBLIC opengl32)
endif()
# SYSTEM keeps GLEW's own header from tripping our warning flags in every file that includes it.
target_include_directories(qp_glew SYSTEM PUBLIC "${QP_GLEW_SOURCE_DIR}/include")
# Third-party code, built as released.
target_compile_options(qp_glew PRIVATE -w)
