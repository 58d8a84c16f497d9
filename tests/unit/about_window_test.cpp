#include "about_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_extras.h"

namespace tarnwick {
namespace {

/// The fake backend's About windows, on an event log of their own.
struct FakeFactory : fake::FakeAboutWindowFactory {
  FakeFactory() : FakeAboutWindowFactory(std::make_shared<fake::FakeEventLog>()) {}
};

const AboutCopy TEXTS{"Tarnwick", "Version 1.2.3", "A description.", "(c) Tarnwick"};

TEST(AboutWindowLayout, HasTheWindowSizeAndTitle) {
  const auto layout = about_window_layout(TEXTS);
  EXPECT_EQ(layout.title, "About Tarnwick");
  EXPECT_EQ(layout.width, 420);
  EXPECT_EQ(layout.height, 220);
}

TEST(AboutWindowLayout, LabelsCarryTheirFontsColoursAndPlacement) {
  struct Expected {
    std::string text;
    double size;
    bool bold;
    bool secondary;
    double inset;
    double offset;
    bool from_bottom;
  };
  const Expected expected[] = {
      {"Tarnwick", 22, true, false, 20, 32, false},
      {"Version 1.2.3", 13, false, true, 20, 8, false},
      {"A description.", 13, false, false, 24, 16, false},
      {"(c) Tarnwick", 11, false, true, 20, 24, true},
  };
  const auto labels = about_window_layout(TEXTS).labels;
  ASSERT_EQ(labels.size(), 4u);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(labels[i].text, expected[i].text);
    EXPECT_EQ(labels[i].font_size, expected[i].size);
    EXPECT_EQ(labels[i].bold, expected[i].bold);
    EXPECT_EQ(labels[i].secondary, expected[i].secondary);
    EXPECT_EQ(labels[i].side_inset, expected[i].inset);
    EXPECT_EQ(labels[i].offset, expected[i].offset);
    EXPECT_EQ(labels[i].from_bottom, expected[i].from_bottom);
  }
}

TEST(AboutWindowMaking, BuildsFromGivenTextsAndShowsOnEveryCall) {
  FakeFactory factory;
  auto window = make_about_window(factory, TEXTS);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(factory.made().size(), 1u);
  EXPECT_EQ(factory.made()[0].labels[1].text, "Version 1.2.3");
  EXPECT_EQ(factory.shows(), 0) << "a new window is not yet visible";
  show_about_window(*window);
  show_about_window(*window);
  EXPECT_EQ(factory.shows(), 2);
  EXPECT_EQ(factory.made().size(), 1u);
}

}  // namespace
}  // namespace tarnwick
