# Tests that the build keeps the rooms apart: each probe is one include compiled with exactly
# what a room's own sources see, and must fail to find it. The control row must build.
function(add_layering_probe room include expect)
  string(MAKE_C_IDENTIFIER "${room} ${include}" probe)
  set(probe layering_${probe})
  set(source ${CMAKE_BINARY_DIR}/layering/${probe}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "#include ${include}\n")
  add_library(${probe} OBJECT EXCLUDE_FROM_ALL ${source})
  set_target_properties(${probe} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  get_target_property(room_links ${room} LINK_LIBRARIES)
  target_link_libraries(${probe} PRIVATE ${room} ${room_links})
  # Compiling the one file is all a probe needs: with make, skip the check of every room below.
  set(build_target ${probe})
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(build_target ${probe}/fast)
  endif()
  add_test(NAME ${probe} COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${build_target})
  # Probes and the package build run make on the same build tree: one at a time.
  set_tests_properties(${probe} PROPERTIES RESOURCE_LOCK build_tree TIMEOUT 120)
  if(expect STREQUAL "fails")
    string(REGEX REPLACE "[<>\"]" "" header ${include})
    string(REGEX REPLACE "([.+*?])" "\\\\\\1" header_pattern ${header})
    set_tests_properties(${probe} PROPERTIES PASS_REGULAR_EXPRESSION "${header_pattern}: No such file or directory")
  endif()
endfunction()

# Control: a room includes a room below it.
add_layering_probe(fields "\"platform/DialogItems.h\"" builds)
# Each row: a room, and a header of a room above it (or beside it) that it must not see.
add_layering_probe(fields "\"platform/widgets/Dialog.h\"" fails)
add_layering_probe(fields "\"display/TrafficDisplay.h\"" fails)
add_layering_probe(platform "\"platform/widgets/Dialog.h\"" fails)
add_layering_probe(platform "\"fields/FieldReads.h\"" fails)
add_layering_probe(platform_widgets "\"res/resource.h\"" fails)
add_layering_probe(adapter "\"record/TrafficRecord.h\"" fails)
add_layering_probe(record "\"display/TrafficLines.h\"" fails)
add_layering_probe(display "\"connection/Connection.h\"" fails)
add_layering_probe(display "\"window/CQDM2600_BEX_CAN_UtilityDlg.h\"" fails)
add_layering_probe(connection "\"window/CQDM2600_BEX_CAN_UtilityDlg.h\"" fails)
add_layering_probe(settings "\"traffic/FrameSender.h\"" fails)
add_layering_probe(window "\"app/CommandLine.h\"" fails)
# Handlers build without Qt Widgets.
add_layering_probe(traffic "<QWidget>" fails)
add_layering_probe(connection "\"platform/widgets/Dialog.h\"" fails)
