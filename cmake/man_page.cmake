# Writes the manual page of one program from its own --help and --version, with help2man,
# into OUT (gzip-compressed as Debian keeps them). Run by the build:
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DNAME="one line" -DINCLUDE=extra.h2m
#         [-DCOMMANDS=a,b] -DWORK=dir -DOUT=prog.1.gz -P man_page.cmake
# The program runs with English texts and settings of its own, so the page does not
# depend on the language the person building it last chose in the window.
# COMMANDS: subcommands, separated by commas, whose "--help" becomes a section "COMMANDS".
# PREFORMATTED: the heading of a block of --help (its lines up to the next empty line)
# that the page shows as written instead of filling it into paragraphs.
file(MAKE_DIRECTORY ${WORK}/config)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
set(ENV{XDG_STATE_HOME} ${WORK}/state)
set(ENV{LANG} C.UTF-8)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
get_filename_component(_name ${PROGRAM} NAME)

# Text shown as written: backslashes and leading dots escaped for troff.
function(_as_written text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()


file(READ ${INCLUDE} _include)
set(_help_option "--help")
string(REPLACE "," ";" COMMANDS "${COMMANDS}")
if(COMMANDS)
  set(_help_option "--help --lang en")
  string(APPEND _include "\n[COMMANDS]\n")
  foreach(_command IN LISTS COMMANDS)
    execute_process(COMMAND ${PROGRAM} ${_command} --help --lang en
                    OUTPUT_VARIABLE _text RESULT_VARIABLE _rc WORKING_DIRECTORY ${WORK})
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_name} ${_command} --help failed: ${_rc}")
    endif()
    _as_written("${_text}" _text)
    string(APPEND _include ".SS ${_command}\n.nf\n${_text}.fi\n")
  endforeach()
endif()
file(WRITE ${WORK}/${_name}.h2m "${_include}")

execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 "--name=${NAME}"
                        "--help-option=${_help_option}" --version-option=--version
                        --include=${WORK}/${_name}.h2m --output=${WORK}/${_name}.1 ${PROGRAM}
                RESULT_VARIABLE _rc WORKING_DIRECTORY ${WORK})
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${_name}: ${_rc}")
endif()
if(PREFORMATTED)
  separate_arguments(_help_args UNIX_COMMAND "${_help_option}")
  execute_process(COMMAND ${PROGRAM} ${_help_args} OUTPUT_VARIABLE _raw WORKING_DIRECTORY ${WORK})
  string(FIND "${_raw}" "${PREFORMATTED}" _at)
  file(READ ${WORK}/${_name}.1 _page)
  string(FIND "${_page}" ".SS \"${PREFORMATTED}" _from)
  if(_at LESS 0 OR _from LESS 0)
    message(FATAL_ERROR "${_name}: no block \"${PREFORMATTED}\" in the help or the page")
  endif()
  string(SUBSTRING "${_raw}" ${_at} -1 _raw)
  string(FIND "${_raw}" "\n" _eol)
  math(EXPR _eol "${_eol} + 1")
  string(SUBSTRING "${_raw}" ${_eol} -1 _raw)
  string(FIND "${_raw}" "\n\n" _end)
  string(SUBSTRING "${_raw}" 0 ${_end} _block)
  _as_written("${_block}" _block)
  string(SUBSTRING "${_page}" 0 ${_from} _head)
  string(SUBSTRING "${_page}" ${_from} -1 _tail)
  string(FIND "${_tail}" "\n" _eol)
  string(SUBSTRING "${_tail}" 0 ${_eol} _heading)
  string(FIND "${_tail}" "\n.SH " _next)
  string(SUBSTRING "${_tail}" ${_next} -1 _tail)
  file(WRITE ${WORK}/${_name}.1 "${_head}${_heading}\n.nf\n${_block}\n.fi${_tail}")
endif()

execute_process(COMMAND ${GZIP} -9nf ${WORK}/${_name}.1 RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${_name}.1: ${_rc}")
endif()
file(RENAME ${WORK}/${_name}.1.gz ${OUT})
