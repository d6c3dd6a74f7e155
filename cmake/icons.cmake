# The application icon, drawn once as resources/dravolk.svg and rendered at build time:
#   DRAVOLK_ICON_PNGS   PNGs of every size below, in ${DRAVOLK_ICON_DIR} (dravolk-<size>.png)
#   DRAVOLK_ICON_ICNS   the macOS icon (dravolk.icns), made where a tool for it exists: iconutil on
#                       macOS, png2icns (Debian's icnsutils) elsewhere; empty otherwise
# rsvg-convert (librsvg) renders the PNGs: librsvg2-bin on Debian, librsvg in Homebrew.
set(DRAVOLK_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/dravolk.svg)
set(DRAVOLK_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(DRAVOLK_ICON_SIZES 16 32 48 64 128 256 512 1024)
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is needed to render the icon (scripts/setup.sh installs it)")
endif()

set(DRAVOLK_ICON_PNGS)
foreach(_size ${DRAVOLK_ICON_SIZES})
  set(_png ${DRAVOLK_ICON_DIR}/dravolk-${_size}.png)
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DRAVOLK_ICON_DIR}
    COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${DRAVOLK_ICON_SVG}
    DEPENDS ${DRAVOLK_ICON_SVG} VERBATIM)
  list(APPEND DRAVOLK_ICON_PNGS ${_png})
endforeach()

set(DRAVOLK_ICON_ICNS "")
find_program(ICONUTIL iconutil)
find_program(PNG2ICNS png2icns)
set(_icns ${DRAVOLK_ICON_DIR}/dravolk.icns)
if(ICONUTIL)
  # An .iconset folder: each size at 1x and 2x, named as iconutil wants them.
  set(_set ${DRAVOLK_ICON_DIR}/dravolk.iconset)
  set(_copies)
  foreach(_pt 16 32 128 256 512)
    math(EXPR _px2 "${_pt} * 2")
    list(APPEND _copies
      COMMAND ${CMAKE_COMMAND} -E copy ${DRAVOLK_ICON_DIR}/dravolk-${_pt}.png ${_set}/icon_${_pt}x${_pt}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${DRAVOLK_ICON_DIR}/dravolk-${_px2}.png ${_set}/icon_${_pt}x${_pt}@2x.png)
  endforeach()
  add_custom_command(OUTPUT ${_icns}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_set}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_set}
    ${_copies}
    COMMAND ${ICONUTIL} -c icns -o ${_icns} ${_set}
    DEPENDS ${DRAVOLK_ICON_PNGS} VERBATIM)
  set(DRAVOLK_ICON_ICNS ${_icns})
elseif(PNG2ICNS)
  # png2icns takes the sizes it knows (16, 32, 48, 128, 256, 512, 1024), one file each.
  set(_inputs)
  foreach(_size 16 32 48 128 256 512 1024)
    list(APPEND _inputs ${DRAVOLK_ICON_DIR}/dravolk-${_size}.png)
  endforeach()
  add_custom_command(OUTPUT ${_icns}
    COMMAND ${PNG2ICNS} ${_icns} ${_inputs}
    DEPENDS ${DRAVOLK_ICON_PNGS} VERBATIM)
  set(DRAVOLK_ICON_ICNS ${_icns})
endif()

add_custom_target(dravolk_icons ALL DEPENDS ${DRAVOLK_ICON_PNGS})
