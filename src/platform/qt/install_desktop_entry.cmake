# Writes <prefix>/share/applications/tarnwick.desktop at install time, so that
# its Exec line names the installed program wherever the prefix lies (also
# with `cmake --install --prefix`). DESTDIR is honoured as usual. KWin offers
# its fake input (the pointer nudge on KDE Plasma's Wayland session) only to a
# program whose desktop entry names it.

set(program "${CMAKE_INSTALL_PREFIX}/bin/tarnwick")
# A quoted Exec argument escapes \, ", ` and $ with a backslash; % is doubled.
string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
string(REPLACE "`" "\\\\`" quoted "${quoted}")
string(REPLACE "$" "\\\\$" quoted "${quoted}")
string(REPLACE "%" "%%" quoted "${quoted}")

set(entry "${CMAKE_INSTALL_PREFIX}/share/applications/tarnwick.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
file(WRITE "$ENV{DESTDIR}${entry}" "[Desktop Entry]
Type=Application
Name=Tarnwick
GenericName=Keep-Awake Utility
Comment=Keeps your login session awake
Exec=\"${quoted}\"
Icon=tarnwick
Terminal=false
Categories=Utility;
Keywords=awake;idle;screensaver;sleep;jiggle;mouse;tray;
StartupNotify=false
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
")
