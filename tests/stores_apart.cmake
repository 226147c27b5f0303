# Fails when one of SOURCES reaches, through its includes, a header that
# matches FORBIDDEN: within a floor the build cannot refuse an include, so
# the stores that must stand apart are checked here. cmake -P with
# -DCOMPILER= -DINCLUDES= (a list of directories) -DSOURCES= -DFORBIDDEN=.
set(flags)
foreach(dir ${INCLUDES})
  list(APPEND flags "-I${dir}")
endforeach()
foreach(source ${SOURCES})
  execute_process(COMMAND ${COMPILER} -std=c++20 -MM ${flags} ${source}
                  OUTPUT_VARIABLE deps RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${source} does not compile")
  endif()
  if(deps MATCHES "${FORBIDDEN}")
    message(FATAL_ERROR "${source} includes ${CMAKE_MATCH_0}")
  endif()
endforeach()
