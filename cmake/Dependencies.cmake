# The GL loader and the platform's GL libraries.
#   qp::glew         GLEW 2.2: Debian's libGLEW on Linux; on Windows and macOS compiled in
#                    from GLEW's own source (fetched by tools/install-deps.sh).
#   qp::platform_gl  what creates and queries GL contexts: EGL + GL on Linux, WGL on Windows;
#                    nothing on macOS, where OpenGL.framework is opened at run time.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/GlewFromSource.cmake)
  add_library(qp_platform_gl INTERFACE)
  target_link_libraries(qp_platform_gl INTERFACE opengl32 gdi32)
elseif(APPLE)
  include(${CMAKE_CURRENT_LIST_DIR}/GlewFromSource.cmake)
  add_library(qp_platform_gl INTERFACE)
else()
  find_package(GLEW 2.2 REQUIRED)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
  add_library(qp_glew INTERFACE)
  target_link_libraries(qp_glew INTERFACE GLEW::GLEW)
  add_library(qp_platform_gl INTERFACE)
  target_link_libraries(qp_platform_gl INTERFACE OpenGL::OpenGL OpenGL::EGL OpenGL::GLX)
endif()
add_library(qp::glew ALIAS qp_glew)
add_library(qp::platform_gl ALIAS qp_platform_gl)
