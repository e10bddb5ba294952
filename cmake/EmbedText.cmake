# qp_embed_text(<target> <symbol> <file>): compiles <file>'s bytes into <target> as
# `fx::glsl::<symbol>` (declared in shaders/EmbeddedShaders.h). Rebuilt when the file changes.
function(qp_embed_text target symbol file)
  get_filename_component(abs "${file}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  set(out "${PROJECT_BINARY_DIR}/embedded/${symbol}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -DIN=${abs} -DOUT=${out} -DSYMBOL=${symbol}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTextScript.cmake"
    DEPENDS "${abs}" "${PROJECT_SOURCE_DIR}/cmake/EmbedTextScript.cmake"
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()

# qp_embed_texts(<target> <symbol> <file> [<symbol> <file>]...): qp_embed_text for each pair.
function(qp_embed_texts target)
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  if(n EQUAL 0)
    return()
  endif()
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET pairs ${i} symbol)
    list(GET pairs ${j} file)
    qp_embed_text(${target} ${symbol} ${file})
  endforeach()
endfunction()
