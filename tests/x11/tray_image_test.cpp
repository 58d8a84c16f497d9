// The tray image: the countdown title drawn legibly into the icon, template
// icons in the panel's colours, and the tooltip.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include "platform/qt/qt_shell.h"
#include "platform/qt/tray_image.h"
#include "qt_test_support.h"

namespace tarnwick::x11 {
namespace {

using testing::menu_icon;

/// The box around every pixel of the image that is at least half opaque in this colour's
/// brightness class (dark ink: darker than mid grey).
QRect ink_box(const QImage& image, const QColor& ink) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const bool dark = ink.lightness() < 128;
  QRect box;
  for (int y = 0; y < argb.height(); ++y) {
    for (int x = 0; x < argb.width(); ++x) {
      const QColor pixel = QColor::fromRgba(argb.pixel(x, y));
      if (pixel.alpha() < 128) continue;
      if ((pixel.lightness() < 128) != dark) continue;
      box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

/// The image on a panel of the given colour.
QImage on_panel(const QImage& image, const QColor& panel) {
  QImage out(image.size(), QImage::Format_ARGB32);
  out.fill(panel);
  QPainter painter(&out);
  painter.drawImage(0, 0, image);
  return out;
}

const TrayInk BLACK_ON_LIGHT{Qt::black, QColor(239, 239, 239, 204)};

class TrayImageTest : public ::testing::Test {
 protected:
  void SetUp() override { TARNWICK_REQUIRE_DISPLAY(); }
};

TEST_F(TrayImageTest, TitleFillsTheLowerPartLegiblyAtTypicalTraySizes) {
  const IconImages filled = load_icon_image(menu_icon("shield-filled.png"));
  ASSERT_FALSE(filled.empty());
  QImage sheet(4 * 34, 6 * 34, QImage::Format_ARGB32);
  sheet.fill(Qt::transparent);
  QPainter painter(&sheet);
  int row = 0;
  for (int size : {22, 24, 32}) {
    int column = 0;
    for (const char* title : {"30m", "59s", "1s", "480m"}) {
      SCOPED_TRACE(std::string(title) + " at " + std::to_string(size));
      const QImage image = render_tray_image(filled, true, title, size, BLACK_ON_LIGHT);
      ASSERT_EQ(image.size(), QSize(size, size));
      // The lower part holds the title: digits at least 8 px tall (7 for four characters).
      const QImage lower = image.copy(0, size / 2, size, size - size / 2);
      const QRect text = ink_box(lower, Qt::black);
      EXPECT_GE(text.height(), std::string(title).size() < 4 ? 8 : 7);
      EXPECT_GE(text.width(), std::string(title).size() * 4);
      // Above the title stands the shield, large enough to read as one: at least 45% of the
      // image tall and half as wide as tall (at 22 px a shield of 7 px is only a dot).
      const QRect shield = ink_box(image.copy(0, 0, size, size / 2), Qt::black);
      EXPECT_GE(shield.height(), size * 45 / 100 - 1);
      EXPECT_GE(shield.width() * 2, shield.height());
      EXPECT_EQ(shield.top(), 1);
      for (const QColor& panel : {QColor(239, 239, 239), QColor(32, 32, 32)}) {
        painter.drawImage(column * 34, row * 34, on_panel(image, panel));
        ++row;
      }
      row -= 2;
      ++column;
    }
    row += 2;
  }
  painter.end();
  testing::save_artefact(sheet, "tray-titles", 8);
}

TEST_F(TrayImageTest, WithoutTitleTheTemplateIconFillsTheImageInTheInkColour) {
  const IconImages outline = load_icon_image(menu_icon("shield-outline.png"));
  const TrayInk light{QColor(250, 250, 250), QColor(20, 20, 20, 204)};
  const QImage image = render_tray_image(outline, true, "", 22, light);
  // The black template pixels are drawn in the light ink.
  EXPECT_GE(ink_box(image, light.ink).height(), 15);
  testing::save_artefact(on_panel(image, QColor(32, 32, 32)), "tray-outline-dark-panel", 8);
}

TEST_F(TrayImageTest, DecodesTheDoubleSizeImageBesideTheFile) {
  const IconImages slash = load_icon_image(menu_icon("shield-slash.png"));
  ASSERT_EQ(slash.size(), 2u);
  EXPECT_EQ(slash[0].size(), QSize(22, 22));
  EXPECT_EQ(slash[1].size(), QSize(44, 44));
  EXPECT_TRUE(load_icon_image("/nonexistent/icon.png").empty());
}

TEST_F(TrayImageTest, TheShellDrawsItsTitleAndPutsItInTheTooltip) {
  QtShell shell;
  shell.init_app({"", menu_icon("shield-outline.png").toStdString(), true, false, {}});
  EXPECT_EQ(shell.tray()->toolTip(), "Tarnwick");
  shell.set_icon(menu_icon("shield-filled.png").toStdString());
  shell.set_title("30m");
  EXPECT_EQ(shell.tray()->toolTip(), QString::fromUtf8("Tarnwick \u2014 30m"));
  const QImage with_title = shell.tray_image(22);
  shell.set_title("");
  EXPECT_EQ(shell.tray()->toolTip(), "Tarnwick");
  EXPECT_NE(shell.tray_image(22), with_title);
  EXPECT_FALSE(shell.tray()->icon().isNull());
}

/// The tray icon painted into a size x size image, as the tray host's slot paints it.
QImage painted(const QIcon& icon, int size) {
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  icon.paint(&painter, out.rect());
  return out;
}

TEST_F(TrayImageTest, TheTrayIsRedrawnOnlyWhenWhatItShowsChangesAndOncePerSize) {
  QtShell shell;
  const std::string outline = menu_icon("shield-outline.png").toStdString();
  const std::string filled = menu_icon("shield-filled.png").toStdString();
  shell.init_app({"", outline, true, false, {}});
  EXPECT_EQ(shell.tray_updates(), 1);

  // A status refresh that changes nothing (the core sets icon and title every second).
  for (int second = 0; second < 5; ++second) {
    shell.set_icon(outline);
    shell.set_title("");
  }
  EXPECT_EQ(shell.tray_updates(), 1);

  // A change: the tray gets the new picture, drawn when the host paints it and at its size only.
  shell.set_icon(filled);
  shell.set_title("30m");
  const int renders = shell.tray_renders();
  const QImage slot = painted(shell.tray()->icon(), 24);
  EXPECT_EQ(slot, shell.tray_image(24));
  painted(shell.tray()->icon(), 24);
  shell.set_title("30m");
  EXPECT_EQ(shell.tray_renders(), renders + 1) << "one drawing for two paints of the same size";
  painted(shell.tray()->icon(), 48);
  EXPECT_EQ(shell.tray_renders(), renders + 2);
}

/// A system tray host (trayer, an XEmbed tray) on the test's display while the
/// object lives, unless the display has a tray already.
class TrayHost {
 public:
  TrayHost() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return;
    const QString trayer = QStandardPaths::findExecutable("trayer");
    if (trayer.isEmpty()) return;
    _process.start(trayer, {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
                            "--heighttype", "pixel", "--transparent", "false", "--tint", "0x404040"});
    testing::wait_until([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000);
  }
  ~TrayHost() {
    if (_process.state() == QProcess::NotRunning) return;
    _process.kill();
    _process.waitForFinished();
  }
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;

 private:
  QProcess _process;
};

TEST_F(TrayImageTest, InATrayHostTheIconShowsItsTitle) {
  const TrayHost host;
  ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "no system tray: trayer is missing or did not start";
  QtShell shell;
  shell.init_app({"", menu_icon("shield-filled.png").toStdString(), true, false, {}});
  shell.set_title("30m");
  EXPECT_TRUE(testing::wait_until([&] { return shell.tray()->isVisible() && shell.tray()->geometry().isValid(); }));
  // Give the tray host a moment to draw, then keep the whole screen for a person to look at.
  testing::wait_until([] { return false; }, 500);
  QScreen* screen = QGuiApplication::primaryScreen();
  testing::save_artefact(screen->grabWindow(0).toImage(), "tray-host-screen");
  const QRect slot = shell.tray()->geometry();
  if (slot.isValid()) testing::save_artefact(screen->grabWindow(0, slot.x(), slot.y(), slot.width(), slot.height()).toImage(), "tray-host-slot", 8);
}

}  // namespace
}  // namespace tarnwick::x11
