# Data files installed beside the program and the Debian package CPack
# builds from the install tree: `cmake --build build --target package`
# writes quorvane_<version>_<arch>.deb into the build folder.

include(GNUInstallDirs)

set(_pkg ${CMAKE_CURRENT_LIST_DIR})
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(QUORVANE_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/quorvane)

# The menu entry, the software-centre data and the icon, all named by the
# application id the program reports.
install(FILES ${_pkg}/${QUORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/${QUORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/app/quorvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUORVANE_APP_ID}.svg)

# Debian wants the changelog compressed with gzip -9n (no name, no time
# stamp, so the package is reproducible).
file(MAKE_DIRECTORY ${_pkg_out})
add_custom_command(OUTPUT ${_pkg_out}/changelog.gz
  COMMAND gzip -9n -c ${_pkg}/changelog > ${_pkg_out}/changelog.gz
  DEPENDS ${_pkg}/changelog
  VERBATIM)
add_custom_target(quorvane_package_data ALL DEPENDS ${_pkg_out}/changelog.gz)
install(FILES ${_pkg}/copyright ${_pkg_out}/changelog.gz DESTINATION ${QUORVANE_DOCDIR})

# Where the manual page (quorvane.1.gz, compressed the same way) and the
# bash completion (a file named after the command, so bash-completion loads
# it on first use) belong; their generated files go into ${_pkg_out}.
set(QUORVANE_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(QUORVANE_BASH_COMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# Both are written at build time from the option table by a small program
# linked to the cli library, so they cannot drift from the options the
# program takes. The page carries the date of the newest changelog entry,
# which keeps the build reproducible.
file(STRINGS ${_pkg}/changelog _signoff REGEX "^ -- " LIMIT_COUNT 1)
if(NOT _signoff MATCHES "  [A-Za-z]+, ([0-9]+ [A-Za-z]+ [0-9]+) ")
  message(FATAL_ERROR "packaging/changelog: no date in the newest entry's sign-off line")
endif()
set(QUORVANE_RELEASE_DATE ${CMAKE_MATCH_1})
add_executable(quorvane_reference ${_pkg}/make-reference.cpp)
set_target_properties(quorvane_reference PROPERTIES OUTPUT_NAME quorvane-reference)
target_link_libraries(quorvane_reference PRIVATE cli)
quorvane_warnings(quorvane_reference)
add_custom_command(OUTPUT ${_pkg_out}/quorvane.1 ${_pkg_out}/quorvane
  COMMAND quorvane_reference ${_pkg_out}/quorvane.1 ${_pkg_out}/quorvane "${QUORVANE_RELEASE_DATE}"
  DEPENDS quorvane_reference ${_pkg}/changelog
  COMMENT "Writing the manual page and the bash completion"
  VERBATIM)
add_custom_command(OUTPUT ${_pkg_out}/quorvane.1.gz
  COMMAND gzip -9n -c ${_pkg_out}/quorvane.1 > ${_pkg_out}/quorvane.1.gz
  DEPENDS ${_pkg_out}/quorvane.1
  VERBATIM)
add_custom_target(quorvane_reference_files ALL DEPENDS ${_pkg_out}/quorvane.1.gz ${_pkg_out}/quorvane)
install(FILES ${_pkg_out}/quorvane.1.gz DESTINATION ${QUORVANE_MAN1DIR})
install(FILES ${_pkg_out}/quorvane DESTINATION ${QUORVANE_BASH_COMPLETIONDIR})

# The desktop file and the AppStream data, checked by the tools the
# desktop and the software centres use where they are installed, and the
# version and id they and the changelog carry.
if(BUILD_TESTING)
  add_test(NAME desktop_metadata
    COMMAND ${_pkg}/check-metadata ${QUORVANE_APP_ID} ${PROJECT_VERSION} ${_pkg})
  set_tests_properties(desktop_metadata PROPERTIES LABELS packaging SKIP_RETURN_CODE 77)
endif()

# The package. Its dependencies come from the binary (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR "The Quorvane developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-running maze picture painted by ten mice")
set(CPACK_PACKAGE_DESCRIPTION
"Quorvane carves a random perfect maze sized to the screen and shows it with
a short zoom-in. Then ten mice run through the maze, each following the wall
on its left at its own speed and painting the squares it leaves in its own
colour, until no unmarked passage square is left; the finished picture stays
until the window is closed. The view pans and zooms with the keyboard and the
mouse, and the finished picture can be written to a PNG file, also without a
window.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The packaged binary is stripped, linked with full RELRO and without its
# compiler-version notes, as Debian's own build helpers leave binaries.
set(CPACK_STRIP_FILES ON)
target_link_options(quorvane PRIVATE LINKER:-z,relro,-z,now)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvane\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(QUORVANE_MAINTAINER "The Quorvane developers <quorvane@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORVANE_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Like the screen-saver hacks, an X11 program rather than a game: Debian
# keeps games in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/quorvane/quorvane)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the extras need, none of it needed to run the program: xscreensaver
# runs it as a screen saver (quorvane.xml), bash-completion loads the
# completion, and x11-xserver-utils gives the xrandr the completion of
# --screen asks for monitor names.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, bash-completion, x11-xserver-utils")
set(CPACK_PRE_BUILD_SCRIPTS ${_pkg}/require-shlibdeps.cmake)
include(CPack)
