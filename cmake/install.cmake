# Installation layout. Every model gets its own directory
#   <prefix>/opt/vandrel/Quilby/<model>/inf         data files (definition, rc,
#                                                   paperinf, ImagingArea,
#                                                   PaperDimension, customtape/)
#   <prefix>/opt/vandrel/Quilby/<model>/lpd         programs
# and the stream inspector goes to <prefix>/opt/vandrel/Quilby/bin.
#
# The programs look for their files below /opt/vandrel/Quilby, so the default
# prefix is "/" and a real installation is "cmake --install build" as root.
# Staging works with DESTDIR (or --prefix <dir>): the tree then lies below
# that directory, and the programs find it when VD_SYSROOT names it.
#
# Each model is an install component of its own name, so one model can be
# installed alone ("cmake --install build --component kx7620em"); the
# model-independent files are the component "common".
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "/" CACHE PATH "Install root; the suite lives below <prefix>/opt/vandrel/Quilby" FORCE)
endif()

include(${PROJECT_SOURCE_DIR}/data/models/models.cmake)

set(VD_INSTALL_BASE "opt/vandrel/Quilby")
set(VD_DATA_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(VD_DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs a built program under a name of our choice.
function(vd_install_program target dir name component)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${dir} RENAME ${name} COMPONENT ${component})
endfunction()

foreach(model IN LISTS VD_MODELS)
  set(inf ${VD_INSTALL_BASE}/${model}/inf)
  set(lpd ${VD_INSTALL_BASE}/${model}/lpd)
  set(generated ${VD_MODEL_DATA_DIR}/${model}/inf)

  install(FILES
      ${generated}/vd${model}func
      ${generated}/vd${model}rc
      ${generated}/paperinf${model}qb1
      ${generated}/ImagingArea
      ${generated}/PaperDimension
    DESTINATION ${inf}
    PERMISSIONS ${VD_DATA_PERMISSIONS}
    COMPONENT ${model})
  install(DIRECTORY DESTINATION ${inf}/customtape
    DIRECTORY_PERMISSIONS ${VD_DIR_PERMISSIONS}
    COMPONENT ${model})

  # The settings tool and the LPRng paper size tool take their model from a
  # model number in their own name; the spooler input filter does the same.
  vd_install_program(rastertovandrelqb1 ${lpd} rastertovandrelqb1 ${model})
  vd_install_program(vdprintconf ${lpd} vdprintconf_${model} ${model})
  vd_install_program(vdpapertoolcups ${lpd} vdpapertoolcups ${model})
  if(model IN_LIST VD_PAPERTOOL_LPR_MODELS)
    vd_install_program(vdpapertoollpr ${lpd} vdpapertoollpr_${model} ${model})
  endif()
  if(TARGET vdlprfilter)
    vd_install_program(vdlprfilter ${lpd} vdlprfilter_${model} ${model})
  endif()
endforeach()

if(TARGET vdstreaminspect)
  vd_install_program(vdstreaminspect ${VD_INSTALL_BASE}/bin vdstreaminspect common)
endif()
