# What an install holds, in two components that become the two Debian
# packages: "cli" (engine and command line, no Qt: servers and NAS boxes) and
# "app" (the desktop application: launcher, icon, metainfo, KDE service menu).
# Included by the top-level CMakeLists.txt.
set(_quillane_res ${CMAKE_CURRENT_LIST_DIR})
set(QUILLANE_APP_ID io.github.quillane.Quillane)

if(TARGET quillane-cli)
  install(FILES ${_quillane_res}/quillane-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  install(FILES ${_quillane_res}/completions/quillane-cli.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME quillane-cli COMPONENT cli)
  install(FILES ${_quillane_res}/completions/_quillane-cli
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
  install(FILES ${_quillane_res}/completions/quillane-cli.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillane-cli
    RENAME copyright COMPONENT cli)
endif()

if(QUILLANE_GUI)
  install(FILES ${_quillane_res}/quillane.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quillane
    RENAME copyright COMPONENT app)
  install(FILES ${_quillane_res}/quillane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME ${QUILLANE_APP_ID}.desktop COMPONENT app)
  install(FILES ${_quillane_res}/quillane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${QUILLANE_APP_ID}.svg COMPONENT app)
  install(FILES ${_quillane_res}/${QUILLANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
  # Offered in Dolphin's context menu without becoming a default application.
  install(FILES ${_quillane_res}/quillane-servicemenu.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus
    RENAME ${QUILLANE_APP_ID}.servicemenu.desktop COMPONENT app)
  # A direct install refreshes the caches that file managers read; a staged
  # install (DESTDIR, packages) leaves that to the system's triggers.
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      find_program(_upd update-desktop-database)
      if(_upd)
        execute_process(COMMAND \${_upd} -q \"${CMAKE_INSTALL_FULL_DATADIR}/applications\")
      endif()
      find_program(_icons gtk-update-icon-cache)
      if(_icons AND EXISTS \"${CMAKE_INSTALL_FULL_DATADIR}/icons/hicolor/index.theme\")
        execute_process(COMMAND \${_icons} -q -t \"${CMAKE_INSTALL_FULL_DATADIR}/icons/hicolor\")
      endif()
    endif()" COMPONENT app)
endif()

# Debian packages: `cpack -G DEB` in a build tree. Their dependencies are
# worked out by dpkg-shlibdeps from the binaries; the SVG plugins are loaded
# at run time, so no library names them.
set(CPACK_PACKAGE_NAME quillane)
set(CPACK_PACKAGE_VENDOR "The Quillane developers")
set(CPACK_PACKAGE_CONTACT "The Quillane developers <quillane@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillane.github.io")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME quillane-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "repair file and folder names in batches (command line)
 quillane-cli proposes and applies repaired names for files and folders,
 above all names that travel between macOS, Windows and Japanese (Shift-JIS)
 systems, with the twenty rules of Quillane. It needs no display or Qt.")
set(CPACK_DEBIAN_APP_PACKAGE_NAME quillane)
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS "quillane-cli (= ${PROJECT_VERSION}), libqt6svg6")
set(CPACK_DEBIAN_APP_DESCRIPTION "repair file and folder names in batches (desktop application)
 Quillane shows the current names of dropped files and folders beside the
 names they would get, with twenty rules that can be switched on and off
 (Unicode normalization, full-width and half-width forms, characters that
 Windows or Shift-JIS cannot store), and renames them in place.")
if(QUILLANE_GUI)
  set(CPACK_COMPONENTS_ALL cli app)
else()
  set(CPACK_COMPONENTS_ALL cli)
endif()
include(CPack)
