# Read by cpack for each generator of the Windows build: the installer is
# named as one.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "quorvane-${CPACK_PACKAGE_VERSION}-win64-setup")
else()
  set(CPACK_PACKAGE_FILE_NAME "quorvane-${CPACK_PACKAGE_VERSION}-win64")
endif()
