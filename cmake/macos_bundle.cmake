# The macOS application bundle of `dravolk` (included from src/ after the target is made).
#
# On macOS the program is built as Dravolk.app: Contents/Info.plist from cmake/Info.plist.in (display
# name, version, icon, minimum system), Contents/Resources/dravolk.icns made from resources/dravolk.svg.
# Elsewhere the build makes the same Info.plist and .icns (where png2icns exists) in the build folder,
# so both are checked without a Mac (test macos_bundle_files); the program stays a plain executable.
option(DRAVOLK_MACOS_BUNDLE "Make the macOS bundle's Info.plist and icon" ON)
if(NOT DRAVOLK_MACOS_BUNDLE)
  return()
endif()

set(DRAVOLK_BUNDLE_NAME Dravolk)
set(DRAVOLK_BUNDLE_ID app.dravolk.Dravolk)
set(DRAVOLK_MACOS_MINIMUM 11.0)
set(DRAVOLK_INFO_PLIST ${CMAKE_BINARY_DIR}/bundle/Info.plist)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${DRAVOLK_INFO_PLIST} @ONLY)

if(DRAVOLK_ICON_ICNS)
  add_custom_target(dravolk_icns ALL DEPENDS ${DRAVOLK_ICON_ICNS})
endif()

if(APPLE)
  set_target_properties(dravolk PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME ${DRAVOLK_BUNDLE_NAME}
    MACOSX_BUNDLE_INFO_PLIST ${DRAVOLK_INFO_PLIST})
  if(DRAVOLK_ICON_ICNS)
    target_sources(dravolk PRIVATE ${DRAVOLK_ICON_ICNS})
    set_source_files_properties(${DRAVOLK_ICON_ICNS} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  endif()
endif()
