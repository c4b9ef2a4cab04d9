# Run by "cmake --install": the systemd unit of quilby and its options file
# for the prefix given at install time. With the prefix /usr the unit goes to
# systemd's own folder (VD_SYSTEM_UNIT_DIR) and the options to /etc, else
# below the prefix; VD_UNIT_DIR, when set, chooses the unit's folder. An
# options file already installed is kept.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(VD_SYSCONF_DIR "/etc")
  set(unit_dir "${VD_SYSTEM_UNIT_DIR}")
else()
  set(VD_SYSCONF_DIR "${CMAKE_INSTALL_PREFIX}/etc")
  set(unit_dir "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
endif()
if(VD_UNIT_DIR)
  set(unit_dir "${VD_UNIT_DIR}")
endif()
set(VD_QUILBY_PATH "${CMAKE_INSTALL_PREFIX}/${VD_BINDIR}/quilby")
# The unit is made in the build tree under a name of its destination's own:
# installs of one build into several roots at once (the tests do) must not
# write one file between each other's configure and install.
string(MD5 destination "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}|${unit_dir}")
set(made_unit "${VD_SERVICE_BINARY_DIR}/quilby.service.${destination}")
configure_file("${VD_SERVICE_SOURCE_DIR}/quilby.service.in" "${made_unit}" @ONLY)
file(INSTALL "${made_unit}" DESTINATION "${unit_dir}" RENAME quilby.service
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE "${made_unit}")
if(NOT EXISTS "$ENV{DESTDIR}${VD_SYSCONF_DIR}/quilby.conf")
  file(INSTALL "${VD_SERVICE_SOURCE_DIR}/quilby.conf" DESTINATION "${VD_SYSCONF_DIR}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
