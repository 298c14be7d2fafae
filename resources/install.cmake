# What an install holds, in two components that become the two Debian
# packages: "cli" (engine and command line, no Qt: servers and NAS boxes) and
# "app" (the desktop application: launcher, icon, metainfo, KDE service menu).
# Included by the top-level CMakeLists.txt.
set(_quillane_res ${CMAKE_CURRENT_LIST_DIR})
set(QUILLANE_APP_ID io.github.quillane.Quillane)

# Manual pages and change logs are installed compressed, as Debian's policy
# asks: gzip -9n (no name or time stamp, so that the bytes are reproducible).
set(_quillane_gz ${CMAKE_BINARY_DIR}/gz)
function(quillane_gzip out source name)
  add_custom_command(OUTPUT ${_quillane_gz}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_quillane_gz}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" gzip ${source} ${_quillane_gz}/${name}.gz
    DEPENDS ${source} VERBATIM)
  set(${out} ${_quillane_gz}/${name}.gz PARENT_SCOPE)
endfunction()
set(_quillane_gz_files)

# The two packages share their copyright and change logs.
function(quillane_docs component package)
  install(FILES ${_quillane_res}/debian/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${_quillane_gz}/changelog.gz ${_quillane_gz}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()
quillane_gzip(gz ${_quillane_res}/CHANGELOG changelog)
list(APPEND _quillane_gz_files ${gz})
quillane_gzip(gz ${_quillane_res}/debian/changelog changelog.Debian)
list(APPEND _quillane_gz_files ${gz})

if(TARGET quillane-cli)
  quillane_gzip(gz ${_quillane_res}/quillane-cli.1 quillane-cli.1)
  list(APPEND _quillane_gz_files ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  install(FILES ${_quillane_res}/completions/quillane-cli.bash
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
    RENAME quillane-cli COMPONENT cli)
  install(FILES ${_quillane_res}/completions/_quillane-cli
    DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions COMPONENT cli)
  install(FILES ${_quillane_res}/completions/quillane-cli.fish
    DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT cli)
  quillane_docs(cli quillane-cli)
endif()

if(QUILLANE_GUI)
  quillane_gzip(gz ${_quillane_res}/quillane.1 quillane.1)
  list(APPEND _quillane_gz_files ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT app)
  quillane_docs(app quillane)
  install(FILES ${_quillane_res}/quillane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME ${QUILLANE_APP_ID}.desktop COMPONENT app)
  install(FILES ${_quillane_res}/quillane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${QUILLANE_APP_ID}.svg COMPONENT app)
  # Made from the SVG by resources/icons/make-pngs.sh.
  foreach(size 16 32 48 64 128)
    install(FILES ${_quillane_res}/icons/quillane-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME ${QUILLANE_APP_ID}.png COMPONENT app)
  endforeach()
  install(FILES ${_quillane_res}/${QUILLANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT app)
  # Offered in Dolphin's context menu without becoming a default application.
  install(FILES ${_quillane_res}/quillane-servicemenu.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/kio/servicemenus
    RENAME ${QUILLANE_APP_ID}.servicemenu.desktop COMPONENT app)
  # For GNOME Files, which reads scripts from the user's folder only; the
  # script's comment says how to put it there.
  install(PROGRAMS ${_quillane_res}/nautilus-script
    DESTINATION ${CMAKE_INSTALL_DATADIR}/quillane COMPONENT app)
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
if(NOT CMAKE_SKIP_INSTALL_RULES)
  add_custom_target(quillane_compressed_docs ALL DEPENDS ${_quillane_gz_files})
endif()

# Debian packages: `cpack -G DEB` in a build tree (scripts/package.sh makes
# and checks them). Their library dependencies are worked out by
# dpkg-shlibdeps from the binaries.
set(CPACK_PACKAGE_NAME quillane)
set(CPACK_PACKAGE_VENDOR "The Quillane developers")
set(CPACK_PACKAGE_CONTACT "The Quillane developers <quillane@users.noreply.github.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The Debian revision; resources/debian/changelog starts with this version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_HOMEPAGE_URL "https://quillane.github.io")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The long descriptions are written without the leading space of the control
# file: CPack adds it to every line.
set(CPACK_DEBIAN_CLI_PACKAGE_NAME quillane-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "repair file and folder names in batches (command line)
Quillane repairs the names of files and folders, above all names that travel
between macOS, Windows and Japanese (Shift_JIS) systems: decomposed accents,
full-width letters, half-width kana, garbled or invisible characters, emoji
modifiers and characters that the other side cannot store.
.
This package holds quillane-cli, which applies the twenty rules of the
desktop application from the command line, for servers, NAS shares and
scripts. It shows what it would rename unless given --apply, never replaces
an existing file, decodes names that are not UTF-8, and can undo a run. It
needs no display and no Qt.")
set(CPACK_DEBIAN_APP_PACKAGE_NAME quillane)
# The Qt plugins are loaded at run time, so no library names them: the X11
# and Wayland platforms, SVG icons. A CJK font draws Japanese and full-width
# names (boxes without one); the certificates let the change log be fetched.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS
  "quillane-cli (= ${PROJECT_VERSION}-1), qt6-qpa-plugins, libqt6svg6")
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic, ca-certificates")
set(CPACK_DEBIAN_APP_DESCRIPTION "repair file and folder names in batches (desktop application)
Quillane repairs the names of files and folders, above all names that travel
between macOS, Windows and Japanese (Shift_JIS) systems: decomposed accents,
full-width letters, half-width kana, garbled or invisible characters, emoji
modifiers and characters that the other side cannot store.
.
This package holds the desktop application: drop files and folders on its
window to see every current name beside the name it would get, switch the
twenty rules on and off, and rename in place. An existing file is never
replaced. The command line, quillane-cli, comes in its own package.")
if(QUILLANE_GUI)
  set(CPACK_COMPONENTS_ALL cli app)
else()
  set(CPACK_COMPONENTS_ALL cli)
endif()
include(CPack)
