# qp_add_macos_slice(<name> <object libraries>...): links one architecture's slice of the
# macOS bundle, <build>/slice/<name>, with LLVM's ld64.lld: an MH_BUNDLE that exports the FFGL entry
# points only and depends on libSystem only (C++ runtime static, OpenGL opened at run time),
# its debug information in <name>.dSYM beside it. The link itself is tools/macos/link-slice.sh.

# Zig builds libc++, libc++abi and compiler-rt for the target once, in its own cache; a probe
# link names the archives, which are copied into the build tree so that the slice refers to
# them by a path of the tree. The copies lose their debug information, which names the folder
# Zig compiled them from: the slice's UUID, a hash of the image with its debug map, then
# depends on our sources alone (and crash reports keep our own functions' lines).
set(qp_zig_runtime_dir "${PROJECT_BINARY_DIR}/zig-runtime")
set(qp_zig_runtime_archives libc++.a libc++abi.a libcompiler_rt.a)
set(qp_zig_runtime_complete TRUE)
foreach(archive ${qp_zig_runtime_archives})
  if(NOT EXISTS "${qp_zig_runtime_dir}/${archive}")
    set(qp_zig_runtime_complete FALSE)
  endif()
endforeach()
if(NOT qp_zig_runtime_complete)
  file(MAKE_DIRECTORY "${qp_zig_runtime_dir}/probe")
  file(WRITE "${qp_zig_runtime_dir}/probe/probe.cpp" "#include <string>\nstd::string probe() { return \"probe\"; }\n")
  separate_arguments(compiler_arguments UNIX_COMMAND "${CMAKE_CXX_COMPILER_ARG1}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ZIG_VERBOSE_LINK=1
            ${CMAKE_CXX_COMPILER} ${compiler_arguments} -shared probe.cpp -o probe.dylib
    WORKING_DIRECTORY "${qp_zig_runtime_dir}/probe"
    RESULT_VARIABLE probe_status OUTPUT_VARIABLE probe_output ERROR_VARIABLE probe_output)
  foreach(archive ${qp_zig_runtime_archives})
    string(REPLACE "+" "\\+" pattern "/${archive}")
    string(REGEX MATCH "[^ \n]*${pattern}" path "${probe_output}")
    if(NOT probe_status EQUAL 0 OR NOT path)
      message(FATAL_ERROR "Zig did not name its ${archive} for ${QP_MACOS_ARCH}:\n${probe_output}")
    endif()
    # Stripped in the probe folder, then moved into place: an interrupted configure leaves no
    # half-made copy.
    set(copy "${qp_zig_runtime_dir}/probe/${archive}")
    file(COPY_FILE "${path}" "${copy}")
    execute_process(COMMAND llvm-strip-19 -S "${copy}" COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME "${copy}" "${qp_zig_runtime_dir}/${archive}")
  endforeach()
  file(REMOVE_RECURSE "${qp_zig_runtime_dir}/probe")
endif()

function(qp_add_macos_slice name)
  set(objects "")
  foreach(library ${ARGN})
    list(APPEND objects "$<TARGET_OBJECTS:${library}>")
  endforeach()
  # In a folder of its own: a file named like its target confuses make.
  set(slice "${PROJECT_BINARY_DIR}/slice/${name}")
  set(exports "${PROJECT_SOURCE_DIR}/host/exported_symbols.txt")
  set(script "${PROJECT_SOURCE_DIR}/tools/macos/link-slice.sh")
  add_custom_command(
    OUTPUT "${slice}" "${slice}.dSYM/Contents/Resources/DWARF/${name}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/slice"
    COMMAND bash "${script}" ${QP_MACOS_ARCH} ${QP_MACOS_MIN_VERSION} "${slice}" "${exports}"
            "${QP_MACOS_LIBSYSTEM_STUB}"
            ${objects} "${qp_zig_runtime_dir}/libc++.a" "${qp_zig_runtime_dir}/libc++abi.a"
            "${qp_zig_runtime_dir}/libcompiler_rt.a"
    DEPENDS ${ARGN} ${objects} "${exports}" "${script}" "${qp_zig_runtime_dir}/libc++.a"
            "${qp_zig_runtime_dir}/libc++abi.a" "${qp_zig_runtime_dir}/libcompiler_rt.a"
    WORKING_DIRECTORY "${PROJECT_BINARY_DIR}"
    COMMENT "Linking the ${QP_MACOS_ARCH} slice ${name}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${slice}")
endfunction()
