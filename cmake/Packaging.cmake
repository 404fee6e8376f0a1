# Install rules and the Debian package (`make package`, scripts/package.sh): the utility, the adapter
# library with its soname links, its C header and pkg-config file, the desktop entry, the icons, the
# man page and the READMEs.
include(GNUInstallDirs)

# The installed utility finds the installed library next to it, wherever the tree is unpacked.
set_target_properties(QDM2600_BEX_CAN_Utility PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")

install(TARGETS QDM2600_BEX_CAN_Utility RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS QDM2600_BEX_CAN LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The Qt SerialBus transport, loaded from the library's folder on the first qt: connect.
install(TARGETS QDM2600_BEX_CAN_qt LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES adapter/QDM2600_BEX_CAN.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

get_target_property(adapterlib_version QDM2600_BEX_CAN VERSION)
file(RELATIVE_PATH pc_prefix_from_pcfiledir "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
configure_file(cmake/QDM2600_BEX_CAN.pc.in QDM2600_BEX_CAN.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QDM2600_BEX_CAN.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES res/QDM2600_BEX_CAN_Utility.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
file(GLOB icon_files CONFIGURE_DEPENDS res/icons/app-*.png)
foreach(icon ${icon_files})
  string(REGEX REPLACE ".*app-([0-9]+)\\.png$" "\\1" size "${icon}")
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME QDM2600_BEX_CAN_Utility.png)
endforeach()

# Man pages are kept compressed; -n leaves the time out, so the package is the same at each build.
add_custom_command(OUTPUT QDM2600_BEX_CAN_Utility.1.gz
                   COMMAND gzip -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/QDM2600_BEX_CAN_Utility.1 > QDM2600_BEX_CAN_Utility.1.gz
                   DEPENDS docs/QDM2600_BEX_CAN_Utility.1)
add_custom_target(manpage ALL DEPENDS QDM2600_BEX_CAN_Utility.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QDM2600_BEX_CAN_Utility.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME qdm2600-bex-can-utility)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES adapterlib/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME} RENAME README.adapterlib.md)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "QDM2600_BEX_CAN_Utility maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CAN bus adapter utility and its adapter library (simulated adapter, SocketCAN, Qt SerialBus)")
set(CPACK_PACKAGE_DESCRIPTION "A desktop utility for exercising a CAN bus adapter in one window: connect, set the bit rate \
and filters, send frames once or periodically, watch received frames. With the adapter library \
libQDM2600_BEX_CAN.so.1 (a simulated two-channel adapter by default, Linux CAN interfaces through SocketCAN, \
Qt SerialBus plugins), its C header and pkg-config file.")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
