# The test programs' own files compiled a few at a time as one file (CMake's
# unity builds) when GOODENOUGH_TEST_UNITY is on, as the CI's presets have
# it: most of a test file's compile time goes into GoogleTest's and the
# standard library's template instantiations, which each file of a program
# would otherwise emit again (doc/development.md). Off by default, so that
# an edit of one test file recompiles that file alone. The code under test
# stays compiled file by file: a program's sources from outside the tests'
# directory (TESTS_DIR) are left out of its batches, and a program of one
# file of its own is left as it is.
#
# Files compiled as one share one anonymous namespace, their using
# directives and their macros: two files of one program do not define
# helpers of the same name (the names say what each holds), so that no
# helper of one file becomes a call's better overload in another.
#
# ge_unity_test_program(TARGET TESTS_DIR)
function(ge_unity_test_program target tests_dir)
  if(NOT GOODENOUGH_TEST_UNITY)
    return()
  endif()
  get_target_property(directory ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(own_files 0)
  foreach(source ${sources})
    # Objects of other targets ($<TARGET_OBJECTS:...>) are not compiled here.
    if(source MATCHES "^\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${directory}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX tests_dir "${path}" NORMALIZE own)
    if(NOT own)
      set_property(SOURCE "${path}" TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    elseif(path MATCHES "\\.(cpp|cc|cxx)$")
      math(EXPR own_files "${own_files} + 1")
    endif()
  endforeach()
  if(own_files GREATER 1)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE
                                               ${GOODENOUGH_TEST_UNITY_BATCH_SIZE})
  endif()
endfunction()

# ge_unity_test_programs(DIRECTORY TESTS_DIR): every test program (an
# executable linking GoogleTest) of DIRECTORY and its subdirectories.
function(ge_unity_test_programs directory tests_dir)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(type STREQUAL "EXECUTABLE" AND libraries MATCHES "GTest::|gtest")
      ge_unity_test_program(${target} "${tests_dir}")
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    ge_unity_test_programs(${subdirectory} "${tests_dir}")
  endforeach()
endfunction()
