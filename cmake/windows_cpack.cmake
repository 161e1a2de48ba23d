# Read by cpack for each generator (CPACK_PROJECT_CONFIG_FILE): the zip holds one folder;
# the installer is not the zip's name with another extension.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "zintavor-${CPACK_PACKAGE_VERSION}-setup")
endif()
