# Writes a linker dynamic list (OUTPUT) of every symbol the module (MODULE)
# leaves undefined: the binary exports those it defines, so the module
# shares the binary's key queue, quit flag and helpers instead of carrying
# copies. Names the binary does not define (the C library's, SDL's) are
# ignored by the linker.
execute_process(COMMAND ${NM} -D --undefined-only --format=just-symbols ${MODULE}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} could not list the symbols of ${MODULE}")
endif()
string(REPLACE "\n" ";" symbols "${symbols}")
set(list "{\n")
foreach(symbol ${symbols})
  string(REGEX REPLACE "@.*" "" symbol "${symbol}")
  if(symbol)
    string(APPEND list "  ${symbol};\n")
  endif()
endforeach()
string(APPEND list "};\n")
file(WRITE ${OUTPUT}.new "${list}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
