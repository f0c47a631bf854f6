# The Windows installer and the portable zip, both made by CPack from the
# install tree, which holds quorvane.exe, Quorvane.scr, README.md and
# LICENSE.txt (`cpack -G "NSIS;ZIP"` in the build folder, or the package
# step of the `windows` workflow):
#   quorvane-<version>-win64-setup.exe  installs them into Program
#       Files\Quorvane, Quorvane.scr also into the system folder where
#       Windows looks for screen savers, a Start-menu entry and an
#       uninstaller listed in Apps & features;
#   quorvane-<version>-win64.zip  the same files in one folder, to use
#       without installing.

set(_win ${PROJECT_SOURCE_DIR}/win)

# The install tree, which is also the zip's content. Stripped, the program
# is well under half its size.
install(TARGETS quorvane RUNTIME DESTINATION .)
# The screen saver is the program under another name: copied from the
# installed (and so, for a package, stripped) program.
install(CODE "
  set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  message(STATUS \"Installing: \${_dir}/Quorvane.scr\")
  file(COPY_FILE \"\${_dir}/$<TARGET_FILE_NAME:quorvane>\" \"\${_dir}/Quorvane.scr\")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_dir}/Quorvane.scr\")")
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR NSIS ZIP)
# The values below reach the NSIS script as they are written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME Quorvane)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Self-running maze picture painted by ten mice; also a screen saver")
set(CPACK_STRIP_FILES ON)
# The file names, which differ by generator, are set per generator.
set(CPACK_PACKAGE_FILE_NAME quorvane-${PROJECT_VERSION}-win64)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/windows-cpack-generators.cmake)

# The installer: a 64-bit program (it puts the screen saver into the 64-bit
# system folder, and wine64 runs only 64-bit programs) with the program's
# icon, the licence to accept, and one folder without the version, so that
# a newer version replaces an older one in place.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Quorvane)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quorvane)
set(CPACK_NSIS_PACKAGE_NAME Quorvane)
set(CPACK_NSIS_DISPLAY_NAME Quorvane)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_NSIS_MUI_ICON ${_win}/quorvane.ico)
set(CPACK_NSIS_MUI_UNIICON ${_win}/quorvane.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME quorvane.exe)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
set(CPACK_NSIS_URL_INFO_ABOUT https://github.com/quorvane/quorvane)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)

# Windows lists the .scr files of its system folder in Screen Saver
# Settings. A 64-bit installer sees the real System32 there. A screen saver
# that is running while Quorvane is uninstalled goes at the next restart.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [[
  SetOutPath "$SYSDIR"
  File "${INST_DIR}\Quorvane.scr"
  SetOutPath "$INSTDIR"]])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [[
  Delete /REBOOTOK "$SYSDIR\Quorvane.scr"]])

# The Start-menu entry starts the program in its maximised window; its
# icon is the program's own.
set(CPACK_NSIS_CREATE_ICONS_EXTRA [[
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\Quorvane.lnk" "$INSTDIR\quorvane.exe"]])
# The uninstaller removes the entry again, and the vendor's registry key
# once the installer's own key under it is gone.
set(CPACK_NSIS_DELETE_ICONS_EXTRA [[
  Delete "$SMPROGRAMS\$MUI_TEMP\Quorvane.lnk"
  DeleteRegKey /ifempty SHCTX "Software\Quorvane"]])

include(CPack)

# The installer installed and uninstalled under wine. It needs the package
# step before it: until the installer is there (and newer than the program)
# the test is skipped, and the workflow runs it in a test step of its own
# after packaging.
if(BUILD_TESTING)
  add_test(NAME windows_installer
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/check-windows-installer
            ${CMAKE_BINARY_DIR}/quorvane-${PROJECT_VERSION}-win64-setup.exe ${PROJECT_VERSION}
            $<TARGET_FILE:quorvane> ${PROJECT_SOURCE_DIR}/scripts/wine-run ${CMAKE_BINARY_DIR}/wine)
  set_tests_properties(windows_installer PROPERTIES LABELS installer SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
