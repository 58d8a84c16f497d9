# The Debian package: `cpack -G DEB` in a build of the user preset. Besides
# the program and its resources it carries the application icons, the
# AppStream metainfo, the man page, the copyright file and a changelog (both
# compressed as Debian wants them), a stripped binary and the dependencies
# that dpkg-shlibdeps finds.

file(READ ${PROJECT_SOURCE_DIR}/docs/version.txt TARNWICK_VERSION)
string(STRIP "${TARNWICK_VERSION}" TARNWICK_VERSION)
set(TARNWICK_MAINTAINER "Tarnwick <tarnwick@users.noreply.github.com>")
set(TARNWICK_PACKAGING_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)

configure_file(${PROJECT_SOURCE_DIR}/packaging/com.tarnwick.Tarnwick.metainfo.xml
  ${TARNWICK_PACKAGING_OUT}/com.tarnwick.Tarnwick.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${TARNWICK_PACKAGING_OUT}/changelog @ONLY)

# gzip -9n: the highest compression and no name or time stamp, so the bytes
# depend on the text alone.
find_program(TARNWICK_GZIP gzip REQUIRED)
set(TARNWICK_GZIPPED "")
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/packaging/tarnwick.1 ${TARNWICK_PACKAGING_OUT}/changelog)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${TARNWICK_PACKAGING_OUT}/${name}.gz
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${TARNWICK_GZIP} ${source} ${TARNWICK_PACKAGING_OUT}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND TARNWICK_GZIPPED ${TARNWICK_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(tarnwick_packaging_files ALL DEPENDS ${TARNWICK_GZIPPED})

install(FILES ${TARNWICK_PACKAGING_OUT}/com.tarnwick.Tarnwick.metainfo.xml DESTINATION share/metainfo)
install(FILES ${TARNWICK_PACKAGING_OUT}/tarnwick.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${TARNWICK_PACKAGING_OUT}/changelog.gz
  DESTINATION share/doc/tarnwick)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VERSION ${TARNWICK_VERSION})
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "${TARNWICK_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the login session awake from the system tray")
# CPack writes the summary as the first line and indents each line of this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarnwick keeps the login session from going idle, and chat applications
from showing the user away. Protection is turned on until turned off, or
for 15 minutes up to 8 hours, from a tray menu or the command line. While
it is on, Tarnwick moves the pointer by one pixel and straight back each
time the user has been idle for a while.

It works on X11 sessions (through XTEST) and on Wayland: sway and the other
wlroots compositors, KDE Plasma (KWin's fake input) and GNOME (the
RemoteDesktop portal, once the user consents; GNOME shows the tray icon only
with its AppIndicator extension). On Weston and other compositors that let
no program move the pointer, it holds the desktop's idle inhibit instead,
which keeps the screen awake while chat applications may still show the
user away.

When the system stops counting the nudges, the tray shows a slashed shield
beside the countdown, and a notification says \"Keep-awake is not reaching
the system\" with the cause.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# In a Wayland session the tray shell is a Wayland client through Qt's plugin;
# without it Qt falls back to XWayland where there is one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARNWICK_MAINTAINER}")
include(CPack)
