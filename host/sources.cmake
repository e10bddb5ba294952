set(QP_HOST_SOURCES
  host/PluginIdentity.cpp
  host/ffgl/PlugMain.cpp
  host/ffgl/CFFGLPluginInfo.cpp
  host/ffgl/CFFGLPluginManager.cpp
  host/ffgl/CFFGLPlugin.cpp
  host/ffgl/ffglqs/Params.cpp
  host/ffgl/ffglqs/Plugin.cpp
  host/ffgl/ffglqs/Effect.cpp
  host/ffgl/ffglex/GLLoader.cpp
  host/ffgl/ffglex/ProgramLinker.cpp
  host/ffgl/ffglex/ShaderLog.cpp
  host/ffgl/ffglex/FFGLShader.cpp
  host/ffgl/ffglex/FFGLFBO.cpp
  host/ffgl/ffglex/FFGLScreenQuad.cpp
)
# The OpenGL 1.1 functions the plugin calls directly: linked from the platform's GL library on
# Windows and Linux; on macOS looked up in OpenGL.framework when GL is loaded.
if(APPLE)
  list(APPEND QP_HOST_SOURCES host/ffgl/ffglex/GL11Functions_cgl.cpp host/ffgl/ffglex/OpenGLFramework.cpp)
else()
  list(APPEND QP_HOST_SOURCES host/ffgl/ffglex/GL11Functions_linked.cpp)
endif()
