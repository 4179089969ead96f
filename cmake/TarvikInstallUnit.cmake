# Run by `cmake --install`: writes the systemd user unit, its bus-activation
# alias and the D-Bus activation file with the installed program's path.
# The shipped unit names /usr/local/bin and /usr/local/share/doc, the
# defaults; other prefixes replace them.
function(_tarvik_full dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

_tarvik_full("${TARVIK_BINDIR}" bindir)
_tarvik_full("${TARVIK_DOCDIR}" docdir)
_tarvik_full("${TARVIK_UNITDIR}" unitdir)
_tarvik_full("${TARVIK_DBUSDIR}" dbusdir)
set(TARVIK_INSTALLED_PROGRAM "${bindir}/tarvik-plus")

file(READ "${TARVIK_RES}/systemd/tarvik-plus.service" unit)
string(REPLACE "/usr/local/bin/tarvik-plus" "${TARVIK_INSTALLED_PROGRAM}" unit "${unit}")
string(REPLACE "/usr/local/share/doc/tarvik-plus" "${docdir}" unit "${unit}")

set(unitFile "$ENV{DESTDIR}${unitdir}/tarvik-plus.service")
set(aliasFile "$ENV{DESTDIR}${unitdir}/dbus-com.zelvorix.Tarvikplus.service")
set(busFile "$ENV{DESTDIR}${dbusdir}/com.zelvorix.Tarvikplus.service")
foreach(file IN ITEMS "${unitFile}" "${aliasFile}" "${busFile}")
  message(STATUS "Installing: ${file}")
endforeach()
file(WRITE "${unitFile}" "${unit}")
# The bus asks systemd for the alias (SystemdService=); the link makes it
# known before the unit is enabled.
file(REMOVE "${aliasFile}")
file(CREATE_LINK tarvik-plus.service "${aliasFile}" SYMBOLIC)
configure_file("${TARVIK_RES}/dbus/com.zelvorix.Tarvikplus.service.in" "${busFile}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unitFile}" "${aliasFile}" "${busFile}")
