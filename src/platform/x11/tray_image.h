#pragma once
// The tray icon's image. A tray slot is a small square with no room for text
// beside it, so the countdown title is drawn into the image itself: the
// shield shrinks into the upper part and the title fills the lower part, on a
// small badge. Template icons (black on transparent) are drawn in the panel's
// text colour with a thin halo in its background colour, and the badge takes
// that background colour, so both show on dark and light panels alike.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>

namespace tarnwick::x11 {

/// The colours a template icon and the title are drawn in.
struct TrayInk {
  QColor ink;   ///< the glyphs' colour (the panel's text colour)
  QColor halo;  ///< a one-pixel outline around the icon and the title's badge (the panel's background colour)
};

/// The ink of the application's current palette (window text on window colour).
TrayInk palette_ink();

/// Loads an image file together with its @2x sibling when one lies beside it; null icon when neither loads.
QIcon load_icon_file(const QString& path);

/// One square image of size x size pixels: the icon (tinted when template_icon) and, when title is
/// not empty, the title across the lower part with the icon shrunk above it.
QImage render_tray_image(const QIcon& icon, bool template_icon, const QString& title, int size, const TrayInk& ink);

/// The tray icon with one image per usual tray size, each drawn for its size so the title stays sharp.
QIcon make_tray_icon(const QIcon& icon, bool template_icon, const QString& title, const TrayInk& ink);

}  // namespace tarnwick::x11
