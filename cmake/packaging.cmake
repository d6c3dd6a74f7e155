# What `cmake --install` puts where, and the packages CPack makes of it:
#   Linux  a .deb (cpack -G DEB): /usr/bin/dravolk and dravolk-cli, the menu entry
#          share/applications/dravolk.desktop, the icon in the hicolor theme; the dependencies are
#          Debian's packages of the shared libraries the programs link (dpkg-shlibdeps), plus the
#          Qt platform plugins, which nothing links.
#   macOS  a .dmg (cpack -G DragNDrop) holding Dravolk.app with Qt inside it (macdeployqt) and
#          dravolk-cli beside it.
include(GNUInstallDirs)

install(TARGETS dravolk-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET dravolk)
  install(TARGETS dravolk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} BUNDLE DESTINATION .)
  if(NOT APPLE)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/dravolk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${DRAVOLK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
    foreach(_size 16 32 48 64 128 256 512)
      install(FILES ${DRAVOLK_ICON_DIR}/dravolk-${_size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps RENAME dravolk.png)
    endforeach()
  endif()
endif()

set(CPACK_PACKAGE_NAME dravolk)
set(CPACK_PACKAGE_VENDOR Dravolk)
set(CPACK_PACKAGE_VERSION ${DRAVOLK_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop trading tool for EVM chains: many wallets, one action")
set(CPACK_PACKAGE_DESCRIPTION "Dravolk drives many wallets at once on EVM chains: batch buys and sells\n\
through its helper contract, automatic buy and sell loops, vanity wallets, batch airdrops and\n\
collections, and token launches. dravolk-cli is its command-line companion.")
set(CPACK_PACKAGE_CONTACT "Dravolk <dev@dravolk.app>")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/;/\\\\.git/;/node_modules/")

# Debian
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n, qt6-image-formats-plugins")
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()

# macOS
if(APPLE AND TARGET dravolk)
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_DMG_VOLUME_NAME Dravolk)
  set(CPACK_PACKAGE_ICON ${DRAVOLK_ICON_ICNS})
  # Qt's frameworks and plugins into the installed bundle before the image is made, and the
  # toolkit's Chinese dialog texts where the bundle's Qt looks for them.
  get_target_property(_qmake Qt6::qmake IMPORTED_LOCATION)
  get_filename_component(_qt_bin ${_qmake} DIRECTORY)
  find_program(MACDEPLOYQT macdeployqt HINTS ${_qt_bin} REQUIRED)
  execute_process(COMMAND ${_qmake} -query QT_INSTALL_TRANSLATIONS OUTPUT_VARIABLE _qt_translations
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  install(FILES ${_qt_translations}/qtbase_zh_CN.qm DESTINATION ${DRAVOLK_BUNDLE_NAME}.app/Contents/translations
    OPTIONAL)
  install(CODE "
    execute_process(COMMAND \"${MACDEPLOYQT}\" \"\${CMAKE_INSTALL_PREFIX}/${DRAVOLK_BUNDLE_NAME}.app\" -always-overwrite
      COMMAND_ERROR_IS_FATAL ANY)")
elseif(NOT CPACK_GENERATOR)
  set(CPACK_GENERATOR DEB)
endif()

include(CPack)
