# GLEW for Windows, compiled statically into whatever links `qp_glew`: no glew32.dll to ship.
# The source is GLEW's own release, fetched (never committed) by tools/install-deps.sh.
if(DEFINED ENV{QP_CACHE} AND NOT "$ENV{QP_CACHE}" STREQUAL "")
  set(qp_glew_default_dir "$ENV{QP_CACHE}/glew")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(qp_glew_default_dir "$ENV{XDG_CACHE_HOME}/qel-papertwine/glew")
else()
  set(qp_glew_default_dir "$ENV{HOME}/.cache/qel-papertwine/glew")
endif()
set(QP_GLEW_SOURCE_DIR "${qp_glew_default_dir}" CACHE PATH
    "GLEW 2.2 source tree (src/glew.c, include/GL/glew.h) for the Windows build")

foreach(required src/glew.c include/GL/glew.h include/GL/wglew.h)
  if(NOT EXISTS "${QP_GLEW_SOURCE_DIR}/${required}")
    message(FATAL_ERROR
      "GLEW source not found: ${QP_GLEW_SOURCE_DIR}/${required} is missing.\n"
      "Run tools/install-deps.sh (it fetches GLEW's source into the cache folder it prints), "
      "or point -DQP_GLEW_SOURCE_DIR=<dir> at an unpacked GLEW 2.2 release.")
  endif()
endforeach()

add_library(qp_glew STATIC "${QP_GLEW_SOURCE_DIR}/src/glew.c")
target_compile_definitions(qp_glew PUBLIC GLEW_STATIC)
# SYSTEM keeps GLEW's own header from tripping our warning flags in every file that includes it.
target_include_directories(qp_glew SYSTEM PUBLIC "${QP_GLEW_SOURCE_DIR}/include")
# Third-party code, built as released.
target_compile_options(qp_glew PRIVATE -w)
target_link_libraries(qp_glew PUBLIC opengl32)
