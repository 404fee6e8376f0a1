# The utility's rooms: one static library per folder (or part of one), linked in one direction.
#
# A room's headers can be included only by the rooms that link it: each room gets an include
# root of its own in the build tree, holding links to its headers under their source paths
# ("fields/FieldReads.h"), and no room sees the source tree's root. An include of a room it does
# not link - a room above it - fails to build with "No such file or directory". Two spellings the
# compiler cannot stop, a path out of the folder ("../window/...") and a Qt module's own header
# (<QtWidgets/QWidget>, Qt's root being on every Qt user's path), are what the rooms_includes
# test looks for. The links are made at configure time: edit the sources, not build/*/rooms/.
#
#   add_room(<name> [FOLDER <folder>] [EXCLUDE <file>...] [SOURCES <file>...] [HEADERS <file>...]
#            [PUBLIC <target>...] [PRIVATE <target>...])
#
# FOLDER takes every .cpp and .h directly in that folder, but the sources of another system's
# (Name_win32.cpp off Windows, Name_posix.cpp on it) and those EXCLUDE names; SOURCES and HEADERS
# name files (paths from the source root). A room without sources is a header-only (INTERFACE) library. PUBLIC are
# the rooms and libraries its headers need, PRIVATE those only its sources need.
function(add_room name)
  cmake_parse_arguments(PARSE_ARGV 1 room "" "FOLDER" "EXCLUDE;SOURCES;HEADERS;PUBLIC;PRIVATE")
  set(sources ${room_SOURCES})
  set(headers ${room_HEADERS})
  if(room_FOLDER)
    file(GLOB folder_sources RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${room_FOLDER}/*.cpp)
    file(GLOB folder_headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${room_FOLDER}/*.h)
    if(WIN32)
      list(FILTER folder_sources EXCLUDE REGEX "_posix\\.cpp$")
    else()
      list(FILTER folder_sources EXCLUDE REGEX "_win32\\.cpp$")
    endif()
    if(room_EXCLUDE)
      list(REMOVE_ITEM folder_sources ${room_EXCLUDE})
      list(REMOVE_ITEM folder_headers ${room_EXCLUDE})
    endif()
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endif()

  set(include_root ${CMAKE_BINARY_DIR}/rooms/${name})
  file(REMOVE_RECURSE ${include_root})
  foreach(header IN LISTS headers)
    cmake_path(GET header PARENT_PATH folder)
    file(MAKE_DIRECTORY ${include_root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${header} ${include_root}/${header} SYMBOLIC)
  endforeach()

  if(sources)
    list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
    list(TRANSFORM headers PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE header_paths)
    # Built when something built links it (the program, the tests), not for its own sake.
    add_library(${name} STATIC EXCLUDE_FROM_ALL ${sources} ${header_paths})
    target_include_directories(${name} PUBLIC ${include_root})
    target_link_libraries(${name} PUBLIC ${room_PUBLIC} PRIVATE ${room_PRIVATE} project_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${room_PUBLIC})
  endif()
endfunction()

# The dialog layer's facade: declared once in platform/, built into the room of the toolkit's peer
# (platform/widgets/ or platform/win32/), which it makes its window with.
set(dialog_facade_sources platform/Dialog.cpp)
set(dialog_facade_headers platform/Dialog.h platform/DialogPeer.h)
