// The About window: title, fixed size, labels with their fonts, colours and
// placement, floating above other windows; closing only hides it.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScreen>
#include <QWidget>

#include "platform/qt/qt_about_window.h"
#include "qt_test_support.h"

namespace tarnwick::x11 {
namespace {

using testing::wait_until;

AboutWindowLayout about_layout() {
  return {"About Tarnwick",
          420,
          220,
          {
              {"Tarnwick", 22, true, false, 20, 32, false},
              {"Version 1.2.3", 13, false, true, 20, 8, false},
              {"A discreet macOS menu bar utility that keeps your login session awake.", 13, false, false, 24, 16,
               false},
              {"Copyright \u00a9 2024 Tarnwick", 11, false, true, 20, 24, true},
          }};
}

class QtAboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_DISPLAY();
    window = factory.make(about_layout());
    widget = static_cast<QtAboutWindow&>(*window).widget();
    labels = widget->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  }

  QtAboutWindowFactory factory;
  std::unique_ptr<AboutWindow> window;
  QWidget* widget = nullptr;
  QList<QLabel*> labels;
};

TEST_F(QtAboutWindowTest, HasTitleFixedSizeAndFloatsWithACloseButtonOnly) {
  EXPECT_FALSE(widget->isVisible());
  EXPECT_EQ(widget->windowTitle(), "About Tarnwick");
  EXPECT_EQ(widget->size(), QSize(420, 220));
  EXPECT_EQ(widget->minimumSize(), QSize(420, 220));
  EXPECT_EQ(widget->maximumSize(), QSize(420, 220));
  const Qt::WindowFlags flags = widget->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

TEST_F(QtAboutWindowTest, LabelsHaveTheirTextsFontsAndColours) {
  ASSERT_EQ(labels.size(), 4);
  const AboutWindowLayout layout = about_layout();
  for (int i = 0; i < 4; ++i) {
    const AboutLabelLayout& expected = layout.labels[static_cast<std::size_t>(i)];
    SCOPED_TRACE(expected.text);
    EXPECT_EQ(labels[i]->text().toStdString(), expected.text);
    EXPECT_DOUBLE_EQ(labels[i]->font().pointSizeF(), expected.font_size);
    EXPECT_EQ(labels[i]->font().bold(), expected.bold);
    EXPECT_TRUE(labels[i]->alignment() & Qt::AlignHCenter);
    const QColor colour = labels[i]->palette().color(QPalette::WindowText);
    const QColor secondary = widget->palette().color(QPalette::PlaceholderText);
    EXPECT_EQ(colour == secondary, expected.secondary);
  }
}

TEST_F(QtAboutWindowTest, LabelsArePlacedTopDownAndOnTheBottom) {
  window->show();
  ASSERT_TRUE(wait_until([&] { return widget->isVisible(); }));
  ASSERT_EQ(labels.size(), 4);
  const QRect name = labels[0]->geometry(), version = labels[1]->geometry(), description = labels[2]->geometry(),
              copyright = labels[3]->geometry();
  EXPECT_EQ(name.top(), 32);
  EXPECT_EQ(version.top(), name.bottom() + 1 + 8);
  EXPECT_EQ(description.top(), version.bottom() + 1 + 16);
  EXPECT_EQ(copyright.bottom() + 1, 220 - 24);
  EXPECT_EQ(name.left(), 20);
  EXPECT_EQ(name.width(), 380);
  EXPECT_EQ(description.left(), 24);
  EXPECT_EQ(description.width(), 372);
  for (QLabel* label : labels) {
    // Every text is whole: its label is as tall as its wrapped text needs.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
  }
  EXPECT_LT(description.bottom(), copyright.top()) << "the description runs into the copyright line";
  testing::save_artefact(widget->grab().toImage(), "about-window");
}

TEST_F(QtAboutWindowTest, ShowCentresAndClosingOnlyHides) {
  window->show();
  ASSERT_TRUE(wait_until([&] { return widget->isVisible(); }));
  const QRect screen = widget->screen()->availableGeometry();
  EXPECT_LE(std::abs(widget->frameGeometry().center().x() - screen.center().x()), 2);
  EXPECT_LE(std::abs(widget->frameGeometry().center().y() - screen.center().y()), 40);

  widget->close();
  EXPECT_FALSE(widget->isVisible());
  window->show();
  EXPECT_TRUE(wait_until([&] { return widget->isVisible(); }));
  EXPECT_EQ(labels.first()->text(), "Tarnwick");
}

}  // namespace
}  // namespace tarnwick::x11
