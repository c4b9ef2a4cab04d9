# Installation layout, for any install prefix (Debian's tools use /usr):
#   /opt/vandrel/Quilby/<model>/lpd          the model's programs
#   /opt/vandrel/Quilby/<model>/inf          the model's data files (definition,
#                                            rc, paperinf, ImagingArea,
#                                            PaperDimension, customtape/)
#   <datadir>/vandrel-quilby/<model>/        the shipped defaults of those files
#   <libexecdir>/vandrel-quilby/vdmodeldata  puts the data files in place
#   <bindir>/vdstreaminspect, <mandir>/man1, <docdir>
# The model directories are absolute whatever the prefix: the programs look
# for their files there and nowhere else. The CUPS side is in install_cups.cmake.
#
# The data files in inf/ are the user's once a tool has changed them, so an
# install never overwrites them: vdmodeldata copies what is missing and
# brings a newer release's built-in media into the files that are there,
# keeping settings and custom labels. VD_INSTALL_MODEL_DATA=OFF leaves inf/
# alone (a package's maintainer scripts run vdmodeldata instead). The option
# and the defaults' folder VD_DEFAULTS_DIR are set in the top CMakeLists.txt,
# where the tests' installs see them too.
#
# Staging works with DESTDIR: the tree then lies below that directory, and
# the programs find it when VD_SYSROOT names it.
#
# Each model is an install component of its own name, so one model can be
# installed alone ("cmake --install build --component kx7620em"); the
# model-independent files are the component "common".

include(${PROJECT_SOURCE_DIR}/data/models/models.cmake)

set(VD_INSTALL_BASE "/opt/vandrel/Quilby")
set(VD_HELPER_DIR "${CMAKE_INSTALL_LIBEXECDIR}/vandrel-quilby")
set(VD_DATA_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(VD_PROGRAM_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Installs a built program under a name of our choice.
function(vd_install_program target dir name component)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${dir} RENAME ${name}
    PERMISSIONS ${VD_PROGRAM_PERMISSIONS} COMPONENT ${component})
endfunction()

install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/models/vdmodeldata.sh DESTINATION ${VD_HELPER_DIR}
  RENAME vdmodeldata PERMISSIONS ${VD_PROGRAM_PERMISSIONS} COMPONENT common)

foreach(model IN LISTS VD_MODELS)
  set(lpd ${VD_INSTALL_BASE}/${model}/lpd)
  set(generated ${VD_MODEL_DATA_DIR}/${model}/inf)

  install(FILES
      ${generated}/vd${model}func
      ${generated}/vd${model}rc
      ${generated}/paperinf${model}qb1
      ${generated}/ImagingArea
      ${generated}/PaperDimension
    DESTINATION ${VD_DEFAULTS_DIR}/${model}
    PERMISSIONS ${VD_DATA_PERMISSIONS}
    COMPONENT ${model})
  if(VD_INSTALL_MODEL_DATA)
    install(CODE "
      set(defaults \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VD_DEFAULTS_DIR}/${model}\")
      message(STATUS \"Data files of ${model}: \$ENV{DESTDIR}${VD_INSTALL_BASE}/${model}/inf\")
      execute_process(COMMAND ${CMAKE_COMMAND} -E env VD_SYSROOT=\$ENV{DESTDIR}
                              sh ${PROJECT_SOURCE_DIR}/data/models/vdmodeldata.sh \${defaults} ${model}
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"vdmodeldata failed for ${model}\")
      endif()"
      COMPONENT ${model})
  endif()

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
  vd_install_program(vdstreaminspect ${CMAKE_INSTALL_BINDIR} vdstreaminspect common)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/vdstreaminspect.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
    PERMISSIONS ${VD_DATA_PERMISSIONS} COMPONENT common)
endif()

# The README links to docs/, whose pages link back to it: the same layout.
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} PERMISSIONS ${VD_DATA_PERMISSIONS} COMPONENT common)
file(GLOB vd_doc_pages ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${vd_doc_pages}
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs PERMISSIONS ${VD_DATA_PERMISSIONS} COMPONENT common)
install(FILES ${PROJECT_SOURCE_DIR}/data/ppd/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  RENAME cups.md PERMISSIONS ${VD_DATA_PERMISSIONS} COMPONENT common)
