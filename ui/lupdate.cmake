# Refreshes the English .ts from the source folders that exist.
# Arguments: -DLUPDATE=<lupdate> -DSRC=<source dir> -DTS=<.ts file>
set(_dirs "")
foreach(_d app config protocol operations ui cli)
  if(IS_DIRECTORY ${SRC}/${_d})
    list(APPEND _dirs ${_d})
  endif()
endforeach()
execute_process(
  COMMAND ${LUPDATE} -I ${SRC} -no-obsolete -locations relative -source-language ru_RU -target-language en_US ${_dirs} -ts ${TS}
  WORKING_DIRECTORY ${SRC}
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed")
endif()
