set(QP_DIAGNOSTICS_SOURCES
  diagnostics/PlatformFiles.cpp
  diagnostics/PerformanceLog.cpp
  diagnostics/ProcessPerfLog.cpp
  diagnostics/PassTimer.cpp
)
