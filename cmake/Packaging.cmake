# The Debian package: `cpack --preset pkg` (scripts/package) turns the install rules into
# zova-console_<version>_<arch>.deb. Only the console, zova-cli, their desktop entry, icon and data
# are installed; the emulator, tests, benchmarks and fuzz targets have no install rule.

# The programs the package must carry; scripts/package builds exactly these (target
# zova-packaged) and tests/package/check_deb.sh checks the package against the list.
set(zova_packaged_programs zova-console)
if(TARGET zova-cli)
  list(APPEND zova_packaged_programs zova-cli)
endif()
add_custom_target(zova-packaged)
add_dependencies(zova-packaged ${zova_packaged_programs})
list(JOIN zova_packaged_programs "\n" zova_programs_text)
file(WRITE ${CMAKE_BINARY_DIR}/zova-package-programs.txt "${zova_programs_text}\n")

# A commented template: deployments fill in their own pass phrase, none ships with the package.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/zova.ini.example
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zova-console)

set(ZOVA_PACKAGE_MAINTAINER "ZOVA LTE console maintainers <zova-console@example.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zova-console)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${ZOVA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Configuration and diagnostics console for the ZOVA LTE controller")
set(CPACK_PACKAGE_DESCRIPTION [[
Desktop console (Qt 6, Italian user interface) for field technicians
working on the ZOVA LTE remote-disconnection controller over RS-232:
edit, read and send its configuration, read and clear its logs, watch
input, relay, operator and signal live, and update its firmware.
The zova-cli command-line tool is included when built.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZOVA_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps derives Depends from the libraries the programs link. On Debian 12 the xcb and
# offscreen platform plugins ship in libqt6gui6 itself, so nothing loaded at run time is missed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs and standard buttons in Italian; the console works without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)

include(CPack)
