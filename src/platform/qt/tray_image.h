#pragma once
// The tray icon's image. A tray slot is a small square with no room for text
// beside it, so the countdown title is drawn into the image itself: the
// shield stands in the upper part, its point tucked behind the title, which
// fills the lower half on a small badge. Template icons (black on transparent) are drawn in the panel's
// text colour with a thin halo in its background colour, and the badge takes
// that background colour, so both show on dark and light panels alike.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

namespace tarnwick::x11 {

/// The colours a template icon and the title are drawn in.
struct TrayInk {
  QColor ink;   ///< the glyphs' colour (the panel's text colour)
  QColor halo;  ///< a one-pixel outline around the icon and the title's badge (the panel's background colour)
  /// Inks are equal when both colours are.
  friend bool operator==(const TrayInk&, const TrayInk&) = default;
};

/// The ink of the application's current palette (window text on window colour).
TrayInk palette_ink();

/// The decoded images of one icon, smallest first.
using IconImages = std::vector<QImage>;

/// Decodes an image file and its @2x sibling when one lies beside it; empty when neither decodes.
IconImages load_icon_image(const QString& path);

/// One square image of size x size pixels: the icon (tinted when template_icon) and, when title is
/// not empty, the title across the lower part with the icon shrunk above it.
QImage render_tray_image(const IconImages& icon, bool template_icon, const QString& title, int size, const TrayInk& ink);

/// What the tray shows: the decoded icon, how it is drawn, the title and the ink.
struct TrayPicture {
  IconImages icon;            ///< the decoded icon images
  bool template_icon = true;  ///< tinted in the ink when true
  QString title;              ///< drawn across the lower part when not empty
  TrayInk ink;                ///< the panel's colours
};

/// How often tray icons made by make_tray_icon have drawn an image (shared by the icon's copies).
struct TrayRenderCount {
  int renders = 0;  ///< images drawn
};

/// A tray icon for the picture. It draws the picture at the size it is painted or asked for,
/// once per size, and keeps the image itself: nothing goes through Qt's global pixmap cache.
QIcon make_tray_icon(TrayPicture picture, std::shared_ptr<TrayRenderCount> count = {});

}  // namespace tarnwick::x11
