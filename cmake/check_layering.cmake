# Checks the includes of src/ against its layers:
#   cmake -DSOURCE_DIR=<folder holding the layers> -P check_layering.cmake
# Fails naming every include that runs from a lower folder into a higher one,
# every engine header outside the engine's rooms, and every file in a
# folder that has no place in the table.

cmake_minimum_required(VERSION 3.25)

# What each room may include besides itself; the rooms under engine/ are
# one layer and may include each other.
set(allowed_app main_window about browser_control ui site windowing base)
set(allowed_main_window about address_bar browser_control prompts ui site address windowing base)
set(allowed_address_bar browser_control ui site address windowing base)
set(allowed_about ui windowing base)
set(allowed_browser_control ui address site base)
set(allowed_engine browser_control prompts dialogs ui site address content_filter windowing base)
set(allowed_prompts browser_control ui windowing base)
set(allowed_dialogs ui windowing base)
set(allowed_ui windowing base)
set(allowed_address site base)
set(allowed_site base)
set(allowed_content_filter base)
set(allowed_windowing base)
set(allowed_base)
set(layers app main_window address_bar about browser_control engine prompts dialogs ui windowing address site
    content_filter base)

# Plain C++: no toolkit header either.
set(toolkit_free base address site content_filter)
set(toolkit_headers "gtk/|gtkmm|gdk/|gdkmm|pango|atk")

# The engine's headers (WebKitGTK, its JavaScript engine and its network
# library), seen only by the engine's rooms.
set(engine_folders engine)
set(engine_headers "webkit2/|webkit/|JavaScriptCore/|jsc/|libsoup/")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(faults)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder ${source})
  if(NOT folder IN_LIST layers)
    list(APPEND faults "${source}: the folder ${folder}/ has no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${includes})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/")
      set(target ${CMAKE_MATCH_1})
      if(NOT target STREQUAL folder AND NOT target IN_LIST allowed_${folder})
        list(APPEND faults "${source}: ${folder}/ may not include ${target}/")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<(${engine_headers})")
      if(NOT folder IN_LIST engine_folders)
        list(APPEND faults "${source}: engine header <${CMAKE_MATCH_1}...> outside the engine's rooms")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<(${toolkit_headers})")
      if(folder IN_LIST toolkit_free)
        list(APPEND faults "${source}: toolkit header <${CMAKE_MATCH_1}...> in ${folder}/")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to the layers")
