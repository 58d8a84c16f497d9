#pragma once
// The About window: its size, title and the four labels' fonts, colours and
// placement, handed to the toolkit's window factory.

#include <memory>
#include <string_view>
#include <vector>

#include "about.h"
#include "platform/about_window_factory.h"

namespace tarnwick {

/// Content width of the About window, in points.
inline constexpr double WINDOW_WIDTH = 420;

/// Content height of the About window, in points.
inline constexpr double WINDOW_HEIGHT = 220;

/// The About window's title.
inline constexpr std::string_view ABOUT_WINDOW_TITLE = "About Tarnwick";

/// The four labels in order (name, version, description, copyright) with their fonts, colours and placement.
std::vector<AboutLabelLayout> about_labels(const AboutCopy& texts);

/// Everything the toolkit needs to build the window for these texts.
AboutWindowLayout about_window_layout(const AboutCopy& texts);

/// A new, not yet visible window with these texts (the caller reads them first, with
/// about_copy, so a version file that cannot be read fails before any window exists).
std::unique_ptr<AboutWindow> make_about_window(AboutWindowFactory& factory, const AboutCopy& texts);

/// Centres the window, brings it to the front and activates the application.
void show_about_window(AboutWindow& window);

}  // namespace tarnwick
