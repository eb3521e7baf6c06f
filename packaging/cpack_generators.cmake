# Per-package settings, read by cpack for each generator in turn.
if(CPACK_GENERATOR STREQUAL "TGZ")
    # The portable folder only, as one top folder vantelo-<version>/.
    set(CPACK_INSTALL_CMAKE_PROJECTS "${CPACK_VANTELO_INSTALL_PROJECT};portable;/")
    set(CPACK_PACKAGE_FILE_NAME "vantelo-${CPACK_PACKAGE_VERSION}")
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
