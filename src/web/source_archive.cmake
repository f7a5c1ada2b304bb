# The checkout's tracked files as they are now (changes not yet committed
# included) as a gzipped tar. -DSOURCE= the checkout, -DOUTPUT= the archive.
# Without git or outside a checkout the page goes without one.
find_program(git git)
if(NOT git OR NOT EXISTS "${SOURCE}/.git")
  file(REMOVE "${OUTPUT}")
  return()
endif()
execute_process(COMMAND "${git}" -C "${SOURCE}" stash create OUTPUT_VARIABLE tree OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR tree STREQUAL "")
  set(tree HEAD)
endif()
execute_process(COMMAND "${git}" -C "${SOURCE}" archive --format=tar.gz --prefix=goodenough/ -o "${OUTPUT}.part" "${tree}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.part")
  message(FATAL_ERROR "the source archive could not be made (${result})")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
