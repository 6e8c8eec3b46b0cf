# Fails when a production library defines a symbol of the test support
# (namespace ...::testing): test helpers belong in the test programs only.
# Called with -DNM=<nm> -DLIBRARIES=<library;...>.
foreach(library IN LISTS LIBRARIES)
  execute_process(COMMAND ${NM} -C --defined-only ${library}
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${library}")
  endif()
  string(REGEX MATCH "[^\n]*::testing::[^\n]*" found "${symbols}")
  if(found)
    message(FATAL_ERROR "${library} holds test support: ${found}")
  endif()
endforeach()
