# Install rules and the Debian packages (`make package`, scripts/package.sh), split as Debian splits a
# library:
#   libqdm2600-bex-can1       the adapter library libQDM2600_BEX_CAN.so.1, which needs no Qt
#   libqdm2600-bex-can1-qt    its Qt transport module, in the library's private folder lib/QDM2600_BEX_CAN/
#                             (no library others link), with the Qt libraries it needs
#   libqdm2600-bex-can-dev    the C header, the pkg-config file, the CMake package configuration and
#                             the libQDM2600_BEX_CAN.so link
#   qdm2600-bex-can-utility   the utility, its desktop entry, icons and man page, the READMEs
# Each holds its copyright file and changelog (cmake/debian/); the library's an ldconfig trigger.
include(GNUInstallDirs)

# The installed utility finds the installed library next to it, wherever the tree is unpacked.
set_target_properties(QDM2600_BEX_CAN_Utility PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS QDM2600_BEX_CAN_Utility RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT utility)
install(TARGETS QDM2600_BEX_CAN EXPORT QDM2600_BEX_CAN LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        NAMELINK_COMPONENT development INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The Qt SerialBus transport, loaded from the library's private folder on the first qt: connect.
install(TARGETS QDM2600_BEX_CAN_qt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/QDM2600_BEX_CAN COMPONENT qt)
install(FILES adapter/QDM2600_BEX_CAN.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# find_package(QDM2600_BEX_CAN) gives the target QDM2600_BEX_CAN::QDM2600_BEX_CAN; the file finds the
# library relative to itself, so any install prefix works.
get_target_property(adapterlib_version QDM2600_BEX_CAN VERSION)
set(cmake_package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/QDM2600_BEX_CAN)
install(EXPORT QDM2600_BEX_CAN NAMESPACE QDM2600_BEX_CAN:: FILE QDM2600_BEX_CANConfig.cmake
        DESTINATION ${cmake_package_folder} COMPONENT development)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(QDM2600_BEX_CANConfigVersion.cmake VERSION ${adapterlib_version}
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QDM2600_BEX_CANConfigVersion.cmake DESTINATION ${cmake_package_folder}
        COMPONENT development)

# The pkg-config file names the prefix it is installed under (/usr for the packages, whatever
# `cmake --install --prefix` says), in plain paths, so pkg-config drops the system folders.
set(pc_file ${CMAKE_CURRENT_BINARY_DIR}/QDM2600_BEX_CAN.pc)
install(CODE "
  set(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_libdir \"${CMAKE_INSTALL_LIBDIR}\")
  set(pc_includedir \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(pc_version \"${adapterlib_version}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/QDM2600_BEX_CAN.pc.in\" \"${pc_file}\" @ONLY)"
  COMPONENT development)
install(FILES ${pc_file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(FILES res/QDM2600_BEX_CAN_Utility.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT utility)
file(GLOB icon_files CONFIGURE_DEPENDS res/icons/app-*.png)
foreach(icon ${icon_files})
  string(REGEX REPLACE ".*app-([0-9]+)\\.png$" "\\1" size "${icon}")
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME QDM2600_BEX_CAN_Utility.png COMPONENT utility)
endforeach()

# Man page and changelog are kept compressed; -n leaves the time out, so a package is the same at each build.
add_custom_command(OUTPUT QDM2600_BEX_CAN_Utility.1.gz
                   COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/QDM2600_BEX_CAN_Utility.1 > QDM2600_BEX_CAN_Utility.1.gz
                   DEPENDS docs/QDM2600_BEX_CAN_Utility.1)
add_custom_target(manpage ALL DEPENDS QDM2600_BEX_CAN_Utility.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QDM2600_BEX_CAN_Utility.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT utility)

set(QDM2600_PACKAGE_MAINTAINER "QDM2600_BEX_CAN_Utility maintainers <qdm2600-bex-can@example.org>"
    CACHE STRING "The packages' Maintainer field: name <address>")
set(package_source qdm2600-bex-can-utility)
set(package_version ${PROJECT_VERSION})
set(package_maintainer ${QDM2600_PACKAGE_MAINTAINER})
set(package_year 2026)
configure_file(cmake/debian/copyright debian/copyright @ONLY)
configure_file(cmake/debian/changelog debian/changelog @ONLY)
add_custom_command(OUTPUT debian/changelog.gz
                   COMMAND gzip -9n -c debian/changelog > debian/changelog.gz
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog)
add_custom_target(package_changelog ALL DEPENDS debian/changelog.gz)

set(package_library libqdm2600-bex-can1)
set(package_qt ${adapterlib_qt_package})
set(package_development libqdm2600-bex-can-dev)
set(package_utility qdm2600-bex-can-utility)
foreach(component library qt development utility)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${package_${component}})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
          DESTINATION ${doc} COMPONENT ${component})
endforeach()
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package_utility} COMPONENT utility)
install(FILES adapterlib/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package_development}
        RENAME README.adapterlib.md COMPONENT development)

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library qt development utility)
set(CPACK_PACKAGE_NAME ${package_utility})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${QDM2600_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE ${package_source})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The utility needs the library of the package beside it, which dpkg-shlibdeps finds here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${package_library})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# A shlibs file for the library (the module has no soname and is left out of it).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "CAN bus adapter library for QDM2600_BEX_CAN
The adapter library libQDM2600_BEX_CAN.so.1: a simulated two-channel
adapter by default and Linux CAN interfaces through SocketCAN. Qt
SerialBus plugins are reached through its Qt transport module, in the
package ${package_qt}; the library itself needs no Qt.")

set(CPACK_DEBIAN_QT_PACKAGE_NAME ${package_qt})
set(CPACK_DEBIAN_QT_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_QT_DEPENDS library)
set(CPACK_COMPONENT_QT_DESCRIPTION "CAN bus adapter library for QDM2600_BEX_CAN - Qt SerialBus transport
The Qt transport module of libQDM2600_BEX_CAN.so.1, which the library
loads on the first qt: connect, to reach CAN devices through the
plugins of Qt SerialBus (virtualcan, socketcan, peakcan, ...).")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${package_development})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "CAN bus adapter library for QDM2600_BEX_CAN - development files
The C header QDM2600_BEX_CAN.h, the pkg-config file QDM2600_BEX_CAN.pc,
the CMake package configuration QDM2600_BEX_CANConfig.cmake and the
link libQDM2600_BEX_CAN.so, to build C and C++ programs against
libQDM2600_BEX_CAN.so.1.")

set(CPACK_DEBIAN_UTILITY_PACKAGE_NAME ${package_utility})
set(CPACK_DEBIAN_UTILITY_PACKAGE_SECTION electronics)
set(CPACK_COMPONENT_UTILITY_DEPENDS library)
# Its qt: buses need the module; the rest of it does not.
set(CPACK_DEBIAN_UTILITY_PACKAGE_RECOMMENDS "${package_qt} (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_UTILITY_DESCRIPTION "desktop utility for a QDM2600_BEX_CAN CAN bus adapter
A desktop utility for exercising a CAN bus adapter in one window:
connect, set the bit rate and filters, send frames once or
periodically, watch received frames.")
include(CPack)
