set(QP_DIAGNOSTICS_SOURCES
  diagnostics/PlatformFiles.cpp
  diagnostics/PerformanceLog.cpp
  diagnostics/ProcessPerfLog.cpp
  diagnostics/PassTimer.cpp
)
# Where the user's documents are, on the platforms that do not ask the Windows shell.
if(APPLE)
  set(QP_DIAGNOSTICS_PLATFORM_SOURCES diagnostics/DocumentsFolder_macos.cpp)
elseif(NOT WIN32)
  set(QP_DIAGNOSTICS_PLATFORM_SOURCES diagnostics/DocumentsFolder_xdg.cpp)
endif()
list(APPEND QP_DIAGNOSTICS_SOURCES ${QP_DIAGNOSTICS_PLATFORM_SOURCES})
