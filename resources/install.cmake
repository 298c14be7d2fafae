# Desktop integration for the Qt application: the launcher (so that file
# managers offer "Open With Quillane" for any file or folder and pass the
# paths on the command line), the app icon and the AppStream metadata.
# Included by the top-level CMakeLists.txt.
if(QUILLANE_GUI)
  set(QUILLANE_APP_ID io.github.quillane.Quillane)
  set(_quillane_res ${CMAKE_CURRENT_LIST_DIR})
  install(FILES ${_quillane_res}/quillane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
    RENAME ${QUILLANE_APP_ID}.desktop)
  install(FILES ${_quillane_res}/quillane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
    RENAME ${QUILLANE_APP_ID}.svg)
  install(FILES ${_quillane_res}/${QUILLANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  # A direct install refreshes the caches that file managers read; a staged
  # install (DESTDIR) leaves that to the package's own scripts.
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
    endif()")
endif()
