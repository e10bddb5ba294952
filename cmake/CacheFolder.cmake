# QP_CACHE_FOLDER: where tools/install-deps.sh keeps what it fetches (GLEW's source, the Zig
# toolchain), found the way the script finds it: $QP_CACHE, else $XDG_CACHE_HOME/qel-papertwine,
# else ~/.cache/qel-papertwine.
if(DEFINED ENV{QP_CACHE} AND NOT "$ENV{QP_CACHE}" STREQUAL "")
  set(QP_CACHE_FOLDER "$ENV{QP_CACHE}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(QP_CACHE_FOLDER "$ENV{XDG_CACHE_HOME}/qel-papertwine")
else()
  set(QP_CACHE_FOLDER "$ENV{HOME}/.cache/qel-papertwine")
endif()
