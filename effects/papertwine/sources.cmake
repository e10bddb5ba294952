set(QP_PAPERTWINE_SOURCES
  effects/papertwine/IMAG_Papertwine.cpp
)
