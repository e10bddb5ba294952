set(QP_DEBRIS_SOURCES
  debris/DebrisMaterial.cpp
  debris/DebrisState.cpp
  debris/DebrisStep.cpp
  debris/DebrisTiles.cpp
)
