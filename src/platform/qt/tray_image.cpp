#include "platform/qt/tray_image.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <memory>
#include <vector>

namespace tarnwick::x11 {

namespace {

/// Share of the image's height given to the title when one is shown.
constexpr double TITLE_SHARE = 0.5;
/// Share of the image's height by which the shield reaches down behind the title's badge: its
/// point hides there, and the shield keeps the size that makes it a shield rather than a dot.
constexpr double SHIELD_OVERLAP = 0.14;

/// The narrowest the title's glyphs are squeezed before the font gets smaller instead: a
/// three-digit title ("120m") then still gets digits 8 px tall in a 22 px tray.
constexpr double MIN_STRETCH = 0.6;

/// The image's pixels in ink: every pixel keeps its alpha and takes the colour.
QImage tinted(const QImage& image, const QColor& colour) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&out);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(out.rect(), colour);
  return out;
}

/// Draws a glyph image at a point: first its halo (the image in the halo colour, one pixel to
/// each side), then the glyph itself in ink.
void draw_inked(QPainter& painter, const QImage& glyph, QPointF at, const TrayInk& ink) {
  if (ink.halo.alpha() > 0) {
    QImage halo(glyph.size() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
    halo.fill(Qt::transparent);
    {
      QPainter spread(&halo);
      for (const QPoint offset : {QPoint(0, 1), QPoint(2, 1), QPoint(1, 0), QPoint(1, 2)}) {
        spread.drawImage(offset, glyph);
      }
    }
    painter.drawImage(at - QPointF(1, 1), tinted(halo, ink.halo));
  }
  painter.drawImage(at, tinted(glyph, ink.ink));
}

/// Draws the title's glyphs on a rounded badge in the halo colour, so that the small text reads
/// as well on a panel of the ink's own colour as on any other.
void draw_badged(QPainter& painter, const QImage& glyphs, const QRectF& badge, const TrayInk& ink) {
  if (ink.halo.alpha() > 0) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink.halo);
    painter.drawRoundedRect(badge, 2, 2);
    painter.restore();
  }
  painter.drawImage(badge.topLeft() + QPointF(1, 1), tinted(glyphs, ink.ink));
}

/// The smallest rectangle holding every visible pixel of the image (the whole image when it has none).
QRect opaque_bounds(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(line[x]) == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return argb.rect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The image of the icon to draw in a box of side `box`: the smallest that is at least that large
/// (a 22 px image drawn at 22 px keeps its one-pixel lines crisp), else the largest.
QImage source_for(const IconImages& icon, int box) {
  for (const QImage& image : icon)
    if (image.width() >= box && image.height() >= box) return image;
  return icon.empty() ? QImage() : icon.back();
}

/// The icon scaled to fit a box of side `box`, keeping its aspect ratio; trimmed to its visible
/// pixels first when trim is set, so that a shrunken shield keeps as much size as it can.
QImage fitted_icon(const IconImages& icon, int box, bool trim) {
  if (icon.empty() || box <= 0) return {};
  QImage image = trim ? icon.back() : source_for(icon, box);
  if (trim) image = image.copy(opaque_bounds(image));
  QImage fitted = image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Qt marks an image read from "<name>@2x.png" as drawn at half its size; the fitted glyph is
  // already in the tray image's own pixels, so it must be drawn one to one.
  fitted.setDevicePixelRatio(1.0);
  return fitted;
}

/// The title in black on transparent, as large as fits a width x height box: the font is sized so
/// that its digits fill the height, squeezed sideways down to MIN_STRETCH and only then made smaller.
QImage title_glyphs(const QString& title, int width, int height) {
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (title.isEmpty() || width <= 0 || height <= 0) return out;

  QFont font = QGuiApplication::font();
  font.setBold(true);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setPixelSize(100);
  const QFontMetricsF probe(font);
  const QRectF ink100 = probe.tightBoundingRect(title);
  const double advance100 = probe.horizontalAdvance(title);
  if (ink100.height() <= 0 || advance100 <= 0) return out;

  double pixel_size = 100.0 * height / ink100.height();
  double stretch = width / (advance100 * pixel_size / 100.0);
  if (stretch < MIN_STRETCH) {
    pixel_size *= stretch / MIN_STRETCH;
    stretch = MIN_STRETCH;
  }
  stretch = std::min(stretch, 1.0);

  font.setPixelSize(std::max(1, static_cast<int>(std::floor(pixel_size))));
  const QFontMetricsF metrics(font);
  const QRectF ink = metrics.tightBoundingRect(title);

  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font);
  painter.setPen(Qt::black);
  // Centre the squeezed ink horizontally and stand it on the box's bottom edge.
  painter.translate(width / 2.0, height);
  painter.scale(stretch, 1.0);
  painter.drawText(QPointF(-ink.center().x(), -ink.bottom()), title);
  return out;
}

}  // namespace

TrayInk palette_ink() {
  const QPalette palette = QGuiApplication::palette();
  QColor halo = palette.color(QPalette::Window);
  halo.setAlphaF(0.8f);
  return {palette.color(QPalette::WindowText), halo};
}

IconImages load_icon_image(const QString& path) {
  IconImages images;
  const QFileInfo info(path);
  for (const QString& file : {path, info.path() + "/" + info.completeBaseName() + "@2x." + info.suffix()}) {
    const QImage image(file);
    if (!image.isNull()) images.push_back(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  std::sort(images.begin(), images.end(),
            [](const QImage& a, const QImage& b) { return a.width() * a.height() < b.width() * b.height(); });
  return images;
}

QImage render_tray_image(const IconImages& icon, bool template_icon, const QString& title, int size, const TrayInk& ink) {
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (size <= 0) return out;
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);

  // One pixel all round stays free for the halo.
  const int title_height = title.isEmpty() ? 0 : static_cast<int>(std::lround(size * TITLE_SHARE));
  const int overlap = static_cast<int>(std::lround(size * SHIELD_OVERLAP));
  const int icon_box = title.isEmpty() ? size : size - title_height + overlap;
  const QImage glyph = fitted_icon(icon, icon_box, !title.isEmpty());
  if (!glyph.isNull()) {
    const QPointF at((size - glyph.width()) / 2.0, title.isEmpty() ? (size - glyph.height()) / 2.0 : 1.0);
    if (template_icon) {
      draw_inked(painter, glyph, at, ink);
    } else {
      painter.drawImage(at, glyph);
    }
  }
  if (!title.isEmpty()) {
    const QImage text = title_glyphs(title, size - 2, title_height - 2);
    draw_badged(painter, text, QRectF(0, size - title_height, size, title_height), ink);
  }
  return out;
}

namespace {

/// The tray icon's engine: draws its picture at the size asked for, keeping one image per size.
/// Copies of the icon share the images, so a repaint at a size already drawn draws nothing anew.
class TrayIconEngine final : public QIconEngine {
 public:
  struct Drawn {
    TrayPicture picture;
    std::shared_ptr<TrayRenderCount> count;
    std::vector<QImage> images;  // one per size drawn, each square
  };

  explicit TrayIconEngine(std::shared_ptr<Drawn> drawn) : _drawn(std::move(drawn)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = static_cast<int>(std::lround(std::min(rect.width(), rect.height()) * ratio));
    QImage image = image_at(side);
    image.setDevicePixelRatio(ratio);
    const double drawn_side = side / ratio;
    painter->drawImage(QPointF(rect.x() + (rect.width() - drawn_side) / 2.0, rect.y() + (rect.height() - drawn_side) / 2.0),
                       image);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    return QPixmap::fromImage(image_at(std::min(size.width(), size.height())));
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal /*scale*/) override {
    return pixmap(size, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }
  QIconEngine* clone() const override { return new TrayIconEngine(_drawn); }
  QString key() const override { return QStringLiteral("TarnwickTray"); }
  // Never null: a tray icon whose image files are missing still takes its slot (drawn empty), so
  // that its menu can be reached.
  bool isNull() override { return false; }

 private:
  QImage image_at(int side) {
    if (side <= 0) return {};
    for (const QImage& image : _drawn->images)
      if (image.width() == side) return image;
    const TrayPicture& p = _drawn->picture;
    _drawn->images.push_back(render_tray_image(p.icon, p.template_icon, p.title, side, p.ink));
    if (_drawn->count) ++_drawn->count->renders;
    return _drawn->images.back();
  }

  std::shared_ptr<Drawn> _drawn;
};

}  // namespace

QIcon make_tray_icon(TrayPicture picture, std::shared_ptr<TrayRenderCount> count) {
  auto drawn = std::make_shared<TrayIconEngine::Drawn>();
  drawn->picture = std::move(picture);
  drawn->count = std::move(count);
  return QIcon(new TrayIconEngine(std::move(drawn)));
}

}  // namespace tarnwick::x11
