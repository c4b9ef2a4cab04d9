# Installation of the CUPS side of the driver: the filter into CUPS' own
# filter directory (`cups-config --serverbin`/filter, whatever the install
# prefix, since CUPS looks nowhere else), each model's PPD into
# <datadir>/ppd/vandrel, where CUPS lists drivers from.
if(NOT DEFINED VD_CUPS_FILTERDIR)
  execute_process(COMMAND cups-config --serverbin OUTPUT_VARIABLE vd_cups_serverbin
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vd_cups_config_status)
  if(NOT vd_cups_config_status EQUAL 0 OR vd_cups_serverbin STREQUAL "")
    set(vd_cups_serverbin /usr/lib/cups)
  endif()
  set(VD_CUPS_FILTERDIR "${vd_cups_serverbin}/filter" CACHE PATH "CUPS filter directory (absolute)")
endif()
set(VD_CUPS_PPDDIR "${CMAKE_INSTALL_DATADIR}/ppd/vandrel")

# CUPS runs only filters that are owned by root and writable by nobody else.
install(PROGRAMS $<TARGET_FILE:rastertovandrelcups> DESTINATION ${VD_CUPS_FILTERDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  COMPONENT common)
get_property(vd_ppd_models GLOBAL PROPERTY VD_PPD_MODELS)
foreach(model IN LISTS vd_ppd_models)
  install(FILES ${VD_PPD_DIR}/${model}.ppd DESTINATION ${VD_CUPS_PPDDIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT ${model})
endforeach()
