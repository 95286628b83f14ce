# What `cmake --install` puts on the system: the program, its desktop entry and
# AppStream metainfo, its copyright file, and the program icon in the hicolor
# theme under the application id, the name the main window looks it up by.
include(GNUInstallDirs)

set(TALVIRA_APP_ID org.example.Talvira)
# Menus and panels that do not scale SVG icons want a bitmap at 32×32: the
# program's own icon is drawn at that size and rendered with the others. The
# window asks the theme for 48×48 as well; a bitmap there keeps it from
# loading the SVG renderer at start. Screens of scale 2 ask for the same
# sizes at twice the pixels.
set(TALVIRA_ICON_SVG ${CMAKE_SOURCE_DIR}/resources/icons/talvira.svg)
set(TALVIRA_ICON_PNG ${RENDERED_DIR}/icons/talvira.png)
set(TALVIRA_ICON_BITMAPS)
foreach(size 48 32@2 48@2)
  string(REGEX REPLACE "^([0-9]+)@2$" "\\1*2" pixels ${size})
  math(EXPR pixels ${pixels})
  string(REGEX REPLACE "^([0-9]+)" "\\1x\\1" folder ${size})
  set(bitmap ${CMAKE_BINARY_DIR}/icons/${folder}/${TALVIRA_APP_ID}.png)
  render_bitmap(${TALVIRA_ICON_SVG} ${bitmap} SIZE ${pixels})
  list(APPEND TALVIRA_ICON_BITMAPS ${bitmap})
  install(FILES ${bitmap} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${folder}/apps)
endforeach()
add_custom_target(program_icon_png ALL DEPENDS ${TALVIRA_ICON_BITMAPS})

install(TARGETS talvira RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for it at ../lib/talvira beside itself, whatever the
# system's own library folder.
install(TARGETS talvira-web-process LIBRARY DESTINATION lib/talvira/web-extensions)
# The filters' compiler, run by the package's postinst into /var/cache/talvira.
install(TARGETS talvira-compile-filters RUNTIME DESTINATION lib/talvira)
# An install straight onto this system (no DESTDIR, as a package's staging
# has) compiles them at once, where it may write there.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    execute_process(COMMAND "${CMAKE_INSTALL_PREFIX}/lib/talvira/talvira-compile-filters"
                            /var/cache/talvira/content-filters RESULT_VARIABLE compiled)
    if(NOT compiled EQUAL 0)
      message(WARNING "The content filters were not compiled into /var/cache/talvira; the browser compiles its own.")
    endif()
  endif()
]])
# And the engine's catalogue, at ../share/talvira/locale.
install(FILES ${ENGINE_CATALOGUE_OUT} DESTINATION share/talvira/locale/ru/LC_MESSAGES)
install(FILES ${CMAKE_SOURCE_DIR}/data/${TALVIRA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/${TALVIRA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian's machine-readable copyright file, where every package has one.
install(FILES ${CMAKE_SOURCE_DIR}/data/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/talvira)
install(FILES ${TALVIRA_ICON_SVG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${TALVIRA_APP_ID}.svg)
install(FILES ${TALVIRA_ICON_PNG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
        RENAME ${TALVIRA_APP_ID}.png)
