# Installation of the CUPS side of the driver, below the install prefix like
# the rest of the suite (prefix "/" for a real installation): the filter into
# CUPS' filter directory, each model's PPD where CUPS lists drivers from.
set(VD_CUPS_FILTER_DIR "usr/lib/cups/filter" CACHE STRING "CUPS filter directory, below the install prefix")
set(VD_CUPS_PPD_DIR "usr/share/ppd/vandrel" CACHE STRING "Directory of the driver's PPDs, below the install prefix")

# CUPS runs only filters that are owned by root and writable by nobody else.
install(PROGRAMS $<TARGET_FILE:rastertovandrelcups> DESTINATION ${VD_CUPS_FILTER_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE
  COMPONENT common)
get_property(vd_ppd_models GLOBAL PROPERTY VD_PPD_MODELS)
foreach(model IN LISTS vd_ppd_models)
  install(FILES ${VD_PPD_DIR}/${model}.ppd DESTINATION ${VD_CUPS_PPD_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
    COMPONENT ${model})
endforeach()
