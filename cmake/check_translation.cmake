# Fails when the English .ts is stale: lupdate run over the sources into a copy of
# the committed file must find no text the file lacks (it would come in unfinished)
# and no message whose text left the code (it would be marked vanished), and
# lrelease must count every message finished.
# Arguments: -DSRC=<source dir> -DTS=<.ts file> -DLUPDATE=<lupdate> -DLRELEASE=<lrelease> -DWORK=<scratch dir>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(_name ${TS} NAME)
set(_copy ${WORK}/${_name})
file(COPY ${TS} DESTINATION ${WORK})

execute_process(
  COMMAND ${CMAKE_COMMAND} -DLUPDATE=${LUPDATE} -DSRC=${SRC} -DTS=${_copy} -P ${SRC}/ui/lupdate.cmake
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lupdate failed:\n${_out}")
endif()

file(READ ${_copy} _ts)
set(_problems "")
# The sources of the messages that carry a given translation type, one per line.
function(_sources_of type out)
  string(REGEX MATCHALL "<source>[^<]*</source>[^<]*(<comment>[^<]*</comment>[^<]*)?<translation type=\"${type}\""
         _hits "${_ts}")
  set(_list "")
  foreach(_h IN LISTS _hits)
    string(REGEX REPLACE "^<source>([^<]*)</source>.*" "\\1" _s "${_h}")
    string(APPEND _list "  ${_s}\n")
  endforeach()
  set(${out} "${_list}" PARENT_SCOPE)
endfunction()
_sources_of(unfinished _unfinished)
_sources_of(vanished _vanished)
_sources_of(obsolete _obsolete)
if(_unfinished)
  string(APPEND _problems "texts in the code that the .ts lacks or has unfinished:\n${_unfinished}")
endif()
if(_vanished OR _obsolete)
  string(APPEND _problems "messages of the .ts whose text is no longer in the code:\n${_vanished}${_obsolete}")
endif()

execute_process(COMMAND ${LRELEASE} -verbose ${_copy} -qm ${WORK}/check.qm
                RESULT_VARIABLE _rc OUTPUT_VARIABLE _rel ERROR_VARIABLE _rel)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lrelease failed:\n${_rel}")
endif()
string(REGEX MATCH "\\(([0-9]+) finished and ([0-9]+) unfinished\\)" _m "${_rel}")
if(NOT _m)
  message(FATAL_ERROR "lrelease printed no counts:\n${_rel}")
endif()
if(NOT CMAKE_MATCH_2 EQUAL 0 OR _rel MATCHES "untranslated")
  string(APPEND _problems "lrelease: ${_rel}")
endif()

if(_problems)
  message(FATAL_ERROR "the English translation is stale (run the lupdate target and translate):\n${_problems}")
endif()
message(STATUS "translation up to date: ${_m}")
