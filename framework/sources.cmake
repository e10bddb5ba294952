set(QP_FRAMEWORK_SOURCES
  framework/ShaderAssembly.cpp
  framework/FrameClock.cpp
  framework/Environment.cpp
  framework/MainSwitches.cpp
  framework/MainVariants.cpp
  framework/MainVariantSet.cpp
  framework/StandardParams.cpp
  framework/FXBase.cpp
  framework/FXConfigure.cpp
  framework/FXMainProgram.cpp
  framework/PassPrograms.cpp
  framework/ProgramWarmUp.cpp
  framework/SharedProgramCache.cpp
  framework/FaultInjection.cpp
)
# The platform's current-context query, the one piece of the framework that differs.
if(WIN32)
  set(QP_CURRENT_GL_CONTEXT_SOURCE framework/CurrentGLContext_wgl.cpp)
elseif(APPLE)
  set(QP_CURRENT_GL_CONTEXT_SOURCE framework/CurrentGLContext_cgl.cpp)
else()
  set(QP_CURRENT_GL_CONTEXT_SOURCE framework/CurrentGLContext_egl.cpp)
endif()
list(APPEND QP_FRAMEWORK_SOURCES ${QP_CURRENT_GL_CONTEXT_SOURCE})
