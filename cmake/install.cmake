# What `cmake --install` puts on the system: the program, its desktop entry and
# AppStream metainfo, and the program icon in the hicolor theme under the
# application id, the name the main window looks it up by.
include(GNUInstallDirs)

set(TALVIRA_APP_ID org.example.Talvira)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# Menus and panels that do not scale SVG icons want a bitmap at 32×32.
set(TALVIRA_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/icons/talvira.svg)
set(TALVIRA_ICON_PNG ${CMAKE_BINARY_DIR}/icons/32x32/${TALVIRA_APP_ID}.png)
add_custom_command(
  OUTPUT ${TALVIRA_ICON_PNG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/32x32
  COMMAND ${RSVG_CONVERT} --width=32 --height=32 --format=png
          --output=${TALVIRA_ICON_PNG} ${TALVIRA_ICON_SVG}
  DEPENDS ${TALVIRA_ICON_SVG}
  COMMENT "Rendering the 32x32 program icon")
add_custom_target(program_icon_png ALL DEPENDS ${TALVIRA_ICON_PNG})

install(TARGETS talvira RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/${TALVIRA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${TALVIRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TALVIRA_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TALVIRA_APP_ID}.svg)
install(FILES ${TALVIRA_ICON_PNG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
