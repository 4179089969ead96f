# `cmake --install <build> [--prefix P]` puts the program and its system
# files where a distribution puts them (P defaults to /usr/local):
#   bin/tarvik-plus                                    the program
#   lib/systemd/user/tarvik-plus.service               the user unit, ExecStart in bin/
#   lib/systemd/user/dbus-com.zelvorix.Tarvikplus.service  its bus-activation alias
#   share/dbus-1/services/com.zelvorix.Tarvikplus.service  activation through the unit
#   lib/udev/rules.d/60-tarvik-plus.rules              the parallel ports for group lp
#   lib/modules-load.d/tarvik-plus.conf                parport_pc and ppdev at boot
#   share/applications/tarvik-plus.desktop, share/icons/hicolor/scalable/apps/tarvik-plus.svg
#   share/doc/tarvik-plus/                             README.md, hardware.md
# The system folders can be moved with the cache variables below (e.g. to
# /usr/lib/udev/rules.d for a program installed below /usr/local).
set(CMAKE_INSTALL_DOCDIR "share/doc/tarvik-plus" CACHE PATH "Documentation")
include(GNUInstallDirs)

set(TARVIK_SYSTEMD_USER_UNIT_DIR "lib/systemd/user" CACHE PATH "systemd user units (below the prefix when relative)")
set(TARVIK_UDEV_RULES_DIR "lib/udev/rules.d" CACHE PATH "udev rules (below the prefix when relative)")
set(TARVIK_MODULES_LOAD_DIR "lib/modules-load.d" CACHE PATH "kernel modules loaded at boot (below the prefix when relative)")
set(TARVIK_DBUS_SERVICES_DIR "${CMAKE_INSTALL_DATADIR}/dbus-1/services" CACHE PATH "D-Bus session services")

set(_res ${PROJECT_SOURCE_DIR}/res)

install(TARGETS tarvik-plus RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The unit and the activation file name the program where it was installed;
# the prefix is only known at install time (--prefix), so they are written
# then, straight to their places.
install(CODE "
  set(TARVIK_RES \"${_res}\")
  set(TARVIK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TARVIK_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
  set(TARVIK_UNITDIR \"${TARVIK_SYSTEMD_USER_UNIT_DIR}\")
  set(TARVIK_DBUSDIR \"${TARVIK_DBUS_SERVICES_DIR}\")
")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/TarvikInstallUnit.cmake)
install(FILES ${_res}/udev/60-tarvik-plus.rules DESTINATION ${TARVIK_UDEV_RULES_DIR})
install(FILES ${_res}/modules-load.d/tarvik-plus.conf DESTINATION ${TARVIK_MODULES_LOAD_DIR})
install(FILES ${_res}/desktop/tarvik-plus.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_res}/desktop/tarvik-plus.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/hardware.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
