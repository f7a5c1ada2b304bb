# The web build compiles through direct_compile.sh: the clang command emcc
# would run, without emcc's Python driver, whose start-up is most of a small
# file's compile (an empty file: 0.13 to 0.21 core-seconds through em++,
# 0.02 by clang). emcc itself still links, archives and compiles whatever
# the launcher does not know to be passed through unchanged.
#
# What emcc runs is asked of emcc itself, once a configure: it compiles an
# empty file of each language with EMCC_VERBOSE=1, which prints each command
# it runs ("<clang>" <arguments quoted as by a shell>), and its flags are that
# command without the file's own "-c FILE -o OBJECT". Where emcc prints
# nothing usable, the build compiles through emcc as before.
set(ge_direct_dir "${CMAKE_CURRENT_BINARY_DIR}/direct-compile")
file(MAKE_DIRECTORY "${ge_direct_dir}")
file(WRITE "${ge_direct_dir}/probe.c" "")
file(WRITE "${ge_direct_dir}/probe.cpp" "")
# Both at once (one process each, side by side).
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=EMCC_CFLAGS EMCC_VERBOSE=1 "${CMAKE_C_COMPILER}" -c probe.c -o probe.c.o
                COMMAND ${CMAKE_COMMAND} -E env --unset=EMCC_CFLAGS EMCC_VERBOSE=1 "${CMAKE_CXX_COMPILER}" -c probe.cpp
                        -o probe.cpp.o
                WORKING_DIRECTORY "${ge_direct_dir}" RESULTS_VARIABLE ge_direct_results
                OUTPUT_QUIET ERROR_VARIABLE ge_direct_output)
foreach(ge_lang C CXX)
  if(ge_lang STREQUAL "C")
    set(ge_probe probe.c)
    set(ge_kind c)
  else()
    set(ge_probe probe.cpp)
    set(ge_kind c++)
  endif()
  # The command that compiled this language's file: the one line that ends
  # in it.
  string(REPLACE "." "\\." ge_probe_pattern "${ge_probe}")
  string(REGEX MATCH "(^|\n) \"[^\n]*\" [^\n]* -c ${ge_probe_pattern} -o ${ge_probe_pattern}\\.o(\n|$)" ge_line
               "${ge_direct_output}")
  string(STRIP "${ge_line}" ge_line)
  separate_arguments(ge_command UNIX_COMMAND "${ge_line}")
  list(LENGTH ge_command ge_length)
  if(CMAKE_${ge_lang}_COMPILER_LAUNCHER)
    # The caller's own launcher (ccache, say) is kept, before emcc.
    message(STATUS "the web build's ${ge_lang} files compile through ${CMAKE_${ge_lang}_COMPILER_LAUNCHER} and emcc")
    file(REMOVE "${ge_direct_dir}/${ge_kind}.args")
  elseif(ge_direct_results MATCHES "^0;0$" AND ge_length GREATER 4)
    math(EXPR ge_last "${ge_length} - 4")
    list(SUBLIST ge_command 0 ${ge_last} ge_flags)
    set(CMAKE_${ge_lang}_COMPILER_LAUNCHER sh "${CMAKE_CURRENT_SOURCE_DIR}/direct_compile.sh" ${ge_kind} ${ge_flags} --)
    # For the launcher's test (tests/web), one argument a line.
    list(JOIN ge_flags "\n" ge_lines)
    file(WRITE "${ge_direct_dir}/${ge_kind}.args" "${ge_lines}\n")
  else()
    file(REMOVE "${ge_direct_dir}/${ge_kind}.args")
    message(STATUS "emcc did not say how it compiles ${ge_probe}: the web build's ${ge_lang} files compile through emcc")
  endif()
endforeach()
# Another emscripten, or its configuration changed, configures the tree again
# (and so asks emcc again).
foreach(ge_file "${EMSCRIPTEN_ROOT_PATH}/emscripten-version.txt" "${EMSCRIPTEN_ROOT_PATH}/.emscripten"
        "$ENV{HOME}/.emscripten" "$ENV{EM_CONFIG}")
  if(NOT ge_file STREQUAL "" AND EXISTS "${ge_file}" AND NOT IS_DIRECTORY "${ge_file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ge_file}")
  endif()
endforeach()
