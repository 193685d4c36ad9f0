# Fails when a source of the core library includes a QtWidgets or QtGui header, or a header of
# the faces built over it (ui/, cli/, sim/).
file(GLOB_RECURSE _files ${SRC}/app/*.h ${SRC}/app/*.cpp ${SRC}/config/*.h ${SRC}/config/*.cpp
     ${SRC}/protocol/*.h ${SRC}/protocol/*.cpp ${SRC}/operations/*.h ${SRC}/operations/*.cpp)
set(_bad "")
foreach(_f IN LISTS _files)
  file(STRINGS ${_f} _lines REGEX "#include[ \t]*<(QtWidgets|QtGui|QWidget|QDialog|QMessageBox|QApplication|QMainWindow)")
  file(STRINGS ${_f} _faces REGEX "#include[ \t]*[\"<](ui|cli|sim)/")
  if(_lines OR _faces)
    list(APPEND _bad "${_f}: ${_lines}${_faces}")
  endif()
endforeach()
if(_bad)
  message(FATAL_ERROR "core sources include widget headers or headers of ui/, cli/ or sim/:\n${_bad}")
endif()
message(STATUS "core sources include no widget header and nothing of ui/, cli/ or sim/")
