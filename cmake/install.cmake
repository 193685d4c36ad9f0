# Installation under any prefix (cmake --install build --prefix DIR) and the Debian
# package (scripts/package, or cpack -G DEB in a build folder).

include(GNUInstallDirs)
# Debian keeps a package's documents under its package name. A variable of our own:
# Qt 6's CMake files include GNUInstallDirs before this file, fixing its DOCDIR first.
set(ZELVO_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/zelvo-tq-upload"
    CACHE PATH "Documentation (DATAROOTDIR/doc/zelvo-tq-upload)")

# The version the programs print is the version of the package.
file(STRINGS ${CMAKE_SOURCE_DIR}/app/version.h _zelvo_version_line REGEX "program_version\\[\\] = ")
string(REGEX MATCH "\"([^\"]*)\"" _zelvo_version_match "${_zelvo_version_line}")
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "app/version.h says ${CMAKE_MATCH_1}, project() says ${PROJECT_VERSION}")
endif()

# The programs find their data (the example device model table, the demo) relative to
# their own folder, so an installation works under any prefix and unpacked anywhere.
set(ZELVO_INSTALL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/zelvo_tq_upload)
file(RELATIVE_PATH _zelvo_data_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_PREFIX}/${ZELVO_INSTALL_DATA_DIR})
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/install_paths.cpp APPEND
             PROPERTY COMPILE_DEFINITIONS "ZELVO_DATA_DIR_FROM_BIN=\"${_zelvo_data_from_bin}\"")
# The programs of the build tree (build/ui, build/cli, build/sim) find the same at the
# same relative place.
get_filename_component(_zelvo_build_data ${CMAKE_BINARY_DIR}/ui/${_zelvo_data_from_bin} ABSOLUTE)
configure_file(${CMAKE_SOURCE_DIR}/resources/device_models.txt ${_zelvo_build_data}/device_models.txt COPYONLY)

foreach(_program zelvo_tq_upload zelvo_tq_cli zelvo_tq_sim)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/zelvo_tq_upload.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/resources/device_models.txt DESTINATION ${ZELVO_INSTALL_DATA_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/sim/demo/demo.zelvo_tq_upload ${CMAKE_SOURCE_DIR}/sim/demo/demo_scenario.json
              ${CMAKE_SOURCE_DIR}/sim/demo/firmware-2.6.0.vbf
        DESTINATION ${ZELVO_INSTALL_DATA_DIR}/demo)
install(FILES ${CMAKE_SOURCE_DIR}/cli/zelvo_tq_cli.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME zelvo_tq_cli)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/ARCHITECTURE.md DESTINATION ${ZELVO_INSTALL_DOCDIR})
# The user's manual, once it is written.
install(FILES ${CMAKE_SOURCE_DIR}/docs/MANUAL.md DESTINATION ${ZELVO_INSTALL_DOCDIR} OPTIONAL)

# Manual pages of the command-line tool and the simulator, from their own --help (help2man).
find_program(ZELVO_HELP2MAN help2man)
find_program(ZELVO_GZIP gzip)
if(ZELVO_HELP2MAN AND ZELVO_GZIP AND TARGET zelvo_tq_cli AND TARGET zelvo_tq_sim)
  set(_zelvo_man_pages)
  # program|one line for NAME|subcommands|a block of --help shown as written
  foreach(_page "zelvo_tq_cli|run every operation on GNSS trackers through relay servers|check,convert,enumerate,import-devices,preflight,report,run|"
                "zelvo_tq_sim|simulate relay servers and trackers for tests and demos||Scenario keys")
    string(REPLACE "|" ";" _page "${_page}")
    list(GET _page 0 _program)
    list(GET _page 1 _description)
    list(GET _page 2 _commands)
    list(GET _page 3 _preformatted)
    set(_out ${CMAKE_BINARY_DIR}/man/${_program}.1.gz)
    add_custom_command(
      OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${ZELVO_HELP2MAN} -DGZIP=${ZELVO_GZIP} -DPROGRAM=$<TARGET_FILE:${_program}>
              "-DNAME=${_description}" "-DCOMMANDS=${_commands}"
              "-DPREFORMATTED=${_preformatted}" -DINCLUDE=${CMAKE_SOURCE_DIR}/docs/man/${_program}.h2m
              -DWORK=${CMAKE_BINARY_DIR}/man/work -DOUT=${_out} -P ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      DEPENDS ${_program} ${CMAKE_SOURCE_DIR}/docs/man/${_program}.h2m ${CMAKE_SOURCE_DIR}/cmake/man_page.cmake
      COMMENT "Writing the manual page of ${_program}"
      VERBATIM)
    list(APPEND _zelvo_man_pages ${_out})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${_zelvo_man_pages})
  install(FILES ${_zelvo_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man or gzip not found: no manual pages (scripts/setup installs help2man)")
endif()

# The Debian package: zelvo-tq-upload_VERSION_ARCH.deb, its dependencies found from the
# programs' libraries (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvo-tq-upload)
set(CPACK_PACKAGE_VENDOR "Zelvo Norwend")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mass operations on GNSS trackers through relay servers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Uploads firmware, settings or any file to GNSS vehicle trackers, sends them\n"
    "commands (restart, GNSS cold start, black-box clearing, factory reset) and\n"
    "reads their sensors into a table, over up to 999999 devices reached through\n"
    "relay servers, with retries on a schedule and a per-device result.\n"
    "\n"
    "The package holds the window program zelvo_tq_upload, the command-line tool\n"
    "zelvo_tq_cli and the relay server simulator zelvo_tq_sim.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Zelvo Norwend <support@zelvo-norwend.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fleet record's SQLite driver is a Qt plugin, which the shared-library scan does not see.
if(ZELVO_QT STREQUAL "6")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5sql5-sqlite")
endif()
# Qt's own texts (buttons of the message boxes) in Russian.
if(ZELVO_QT STREQUAL "6")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
