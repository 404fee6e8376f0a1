# The native 64-bit Windows build (preset "windows", cmake/mingw-w64-x86_64.cmake): the adapter
# library as QDM2600_BEX_CAN.dll on the simulated transport, its tests under Wine, and the utility
# on the Win32 back end of the platform layer. Everything is linked statically, so the program and
# the DLL need no MinGW runtime DLL beside them.

# GoogleTest from Debian's sources, built with the cross compiler.
if(build_tests)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

add_link_options(-static)

set(adapterlib_definition_file ${CMAKE_CURRENT_LIST_DIR}/../adapterlib/QDM2600_BEX_CAN.def)
cmake_path(NORMAL_PATH adapterlib_definition_file)

# QDM2600_BEX_CAN.dll exporting exactly the 11 functions, undecorated.
function(windows_adapter_library target)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME QDM2600_BEX_CAN)
  target_sources(${target} PRIVATE ${adapterlib_definition_file})
endfunction()

# A GoogleTest program as one test, one Wine process (a process start under Wine costs more than
# most tests); its report, for the stage's count of cases, in test-results/<name>.xml (Wine's Z: is /).
# After the name, a command that runs it (given wine and the program as its last arguments).
function(windows_gtest_program name)
  if(ARGN)
    add_test(NAME ${name} COMMAND ${ARGN} ${wine_program} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT
                       "QDM2600_BEX_CAN_BUS=sim;GTEST_OUTPUT=xml:Z:${CMAKE_BINARY_DIR}/test-results/${name}.xml")
endfunction()

# The program binds QDM2600_BEX_CAN.dll by name through an import library made from the .def file
# alone, not from our DLL: so any DLL exporting the 11 names drops in, whatever built it.
set(adapter_import_library ${CMAKE_BINARY_DIR}/libQDM2600_BEX_CAN_by_name.a)
add_custom_command(OUTPUT ${adapter_import_library}
                   COMMAND ${CMAKE_DLLTOOL} --input-def ${adapterlib_definition_file} --output-lib ${adapter_import_library}
                   DEPENDS ${adapterlib_definition_file} VERBATIM)
add_custom_target(adapter_import_library_file DEPENDS ${adapter_import_library})
add_library(QDM2600_BEX_CAN_by_name STATIC IMPORTED GLOBAL)
set_target_properties(QDM2600_BEX_CAN_by_name PROPERTIES IMPORTED_LOCATION ${adapter_import_library})
add_dependencies(QDM2600_BEX_CAN_by_name adapter_import_library_file)

set(pe_check ${PROJECT_SOURCE_DIR}/tests/windows/pe_check.sh)

# The library's suite, and the DLL's import and export tables.
function(windows_adapterlib_tests)
  windows_gtest_program(adapterlib_tests)
  add_test(NAME dll_exports COMMAND bash ${pe_check} exports $<TARGET_FILE:QDM2600_BEX_CAN> ${adapterlib_definition_file})
  add_test(NAME dll_imports COMMAND bash ${pe_check} imports $<TARGET_FILE:QDM2600_BEX_CAN>)

  # Another maker's DLL, for the end-to-end test: in a folder of its own under the same name.
  add_library(version10_adapter SHARED ${PROJECT_SOURCE_DIR}/tests/windows/version10_adapter.c ${adapterlib_definition_file})
  target_compile_options(version10_adapter PRIVATE -Wall -Wextra -Wpedantic -Werror)
  set_target_properties(version10_adapter PROPERTIES PREFIX "" OUTPUT_NAME QDM2600_BEX_CAN
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/version10)
  add_test(NAME version10_dll_exports COMMAND bash ${pe_check} exports $<TARGET_FILE:version10_adapter> ${adapterlib_definition_file})

  # The DLL's slcan transport on COM5, a link to the pty of the tests' device emulator: a Linux
  # program, built for this machine from the same sources in a library-only build of its own.
  include(ExternalProject)
  set(host_build ${CMAKE_BINARY_DIR}/host)
  ExternalProject_Add(host_slcan_emulator SOURCE_DIR ${PROJECT_SOURCE_DIR} BINARY_DIR ${host_build}
                      CMAKE_ARGS -DBUILD_UTILITY=OFF -DCMAKE_BUILD_TYPE=Release
                                 -DQDM2600_WERROR=${QDM2600_WERROR}
                      BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_build} --target slcan_emulator
                      BUILD_ALWAYS ON INSTALL_COMMAND "" BUILD_BYPRODUCTS ${host_build}/slcan_emulator)
  add_executable(windows_slcan_tests ${PROJECT_SOURCE_DIR}/tests/windows/slcan/SlcanCom_test.cpp)
  target_include_directories(windows_slcan_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(windows_slcan_tests PRIVATE QDM2600_BEX_CAN GTest::gtest GTest::gtest_main project_warnings)
  add_dependencies(windows_slcan_tests host_slcan_emulator)
  windows_gtest_program(windows_slcan_tests bash ${PROJECT_SOURCE_DIR}/tests/windows/slcan/with_slcan_emulator.sh
                        ${host_build}/slcan_emulator)
endfunction()

# The program: of the GUI subsystem, with its resource script, statically linked: it imports
# system DLLs and the adapter's.
function(windows_program target)
  enable_language(RC)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/res/QDM2600_BEX_CAN_Utility.rc)
  add_dependencies(${target} QDM2600_BEX_CAN)
  add_test(NAME exe_imports COMMAND bash ${pe_check} imports $<TARGET_FILE:${target}> ${adapterlib_definition_file})
endfunction()

# The receive benchmark through the Win32 window, with the program's resources (scripts/windows/bench.sh).
function(windows_benchmarks)
  add_executable(win32_receive_bench ${PROJECT_SOURCE_DIR}/bench/win32/receive_bench.cpp
                 ${PROJECT_SOURCE_DIR}/res/QDM2600_BEX_CAN_Utility.rc)
  target_include_directories(win32_receive_bench PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(win32_receive_bench PRIVATE app window record resources psapi project_warnings)
  add_dependencies(win32_receive_bench QDM2600_BEX_CAN)
endfunction()

function(windows_utility_tests)
  # The Win32 back end's own tests, and the dialog layer's and the main window's tests by control ID
  # that the Linux build runs on the Qt one (tests/dialog/, tests/mainwindow/), here through this
  # back end's driver. The program's resources give the window its icon and the About entry's
  # text, as in the program.
  file(GLOB window_test_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/windows/*_test.cpp
       ${PROJECT_SOURCE_DIR}/tests/dialog/*.cpp ${PROJECT_SOURCE_DIR}/tests/mainwindow/*.cpp)
  set(main_window_test_support tests/support/FakeAdapter.cpp tests/support/KeptWorkers.cpp
      tests/support/MainWindowFixture.cpp tests/windows/WindowDriver_win32.cpp tests/windows/ProcessEventsUntil_win32.cpp
      res/QDM2600_BEX_CAN_Utility.rc)
  list(TRANSFORM main_window_test_support PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(windows_window_tests ${window_test_sources} ${main_window_test_support})
  target_include_directories(windows_window_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(windows_window_tests PRIVATE window platform_win32 resources resource_ids GTest::gtest
                        GTest::gtest_main project_warnings)
  # The end-to-end tests run the program, beside our DLL and beside the version 1.0 one; the main
  # window's tests on the simulated adapter bind our DLL, which is beside this program.
  target_compile_definitions(windows_window_tests PRIVATE UTILITY_PROGRAM="Z:$<TARGET_FILE:QDM2600_BEX_CAN_Utility>"
                             VERSION10_DLL="Z:$<TARGET_FILE:version10_adapter>"
                             TEST_PROGRAM_NAME="$<TARGET_FILE_BASE_NAME:windows_window_tests>")
  add_dependencies(windows_window_tests QDM2600_BEX_CAN_Utility QDM2600_BEX_CAN version10_adapter)
  windows_gtest_program(windows_window_tests)
  # The program on slcan:COM5 too.
  target_compile_definitions(windows_slcan_tests PRIVATE UTILITY_PROGRAM="Z:$<TARGET_FILE:QDM2600_BEX_CAN_Utility>")
  add_dependencies(windows_slcan_tests QDM2600_BEX_CAN_Utility)
  # A zone with summer time for the local-time test; Wine takes it from the host.
  set_property(TEST windows_window_tests APPEND PROPERTY ENVIRONMENT TZ=Europe/Berlin)
endfunction()
