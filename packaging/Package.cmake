# The Debian package: `cpack -G DEB` in the build folder packs what `cmake --install` installs,
# under the prefix /usr, and lets dpkg-shlibdeps work out the libraries it depends on.
set(VELK_PACKAGE_MAINTAINER "The VELK board emulator developers <velk-emulator@example.org>"
    CACHE STRING "The Debian package's maintainer: a name and an e-mail address")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VELK board emulator developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, wrapped as a Debian control file wants it (CPack indents each line).
set(CPACK_PACKAGE_DESCRIPTION [[
The VELK board is a Z80-based hobby computer with a video chip of its own
(bitmap, chunky, planar and tile-map modes, sprites, a blitter and a line
coprocessor), four sample-playback sound channels, a timer, a maths unit,
a configuration EEPROM, PS/2 keyboard and mouse, an SD card and an RS232
port.
]])
if(TARGET velk)
    string(APPEND CPACK_PACKAGE_DESCRIPTION [[

This package runs the board in a window (velk, started from the desktop
menu by velk-launch in the user's own run folder) and without one
(velk-headless), with the board's own boot ROM and monitor firmware, a Z80
debugger and a serial file transfer.]])
else()
    string(APPEND CPACK_PACKAGE_DESCRIPTION [[

This package runs the board without a window (velk-headless), with the
board's own boot ROM and monitor firmware, a Z80 debugger and a serial file
transfer.]])
endif()
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# The DEB generator installs with DESTDIR set to its staging folder and this prefix, so the
# desktop entry names the launcher by its final path, /usr/bin/velk-launch.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The software kit's commands run the compiler and the assembler (velk-sdcc, velk-asm).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "sdcc, z80asm")

include(CPack)
