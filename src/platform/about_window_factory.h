#pragma once
// The About window as a toolkit builds it from Tarnwick's texts and layout.

#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

/// One label of the About window.
struct AboutLabelLayout {
  std::string text;            ///< the label's text, centred in its span
  double font_size = 13;       ///< system font size in points
  bool bold = false;           ///< bold system font
  bool secondary = false;      ///< secondary label colour instead of the default
  double side_inset = 20;      ///< inset from each side of the view, in points
  /// Vertical placement: hangs `offset` points below the previous label's bottom
  /// (or the view's top for the first), or, when from_bottom, stands `offset`
  /// points above the view's bottom.
  double offset = 0;
  bool from_bottom = false;    ///< placed from the view's bottom instead of hanging from above
};

/// Everything a toolkit needs to build the window.
struct AboutWindowLayout {
  std::string title;                    ///< window title
  double width = 0;                     ///< content width in points
  double height = 0;                    ///< content height in points
  std::vector<AboutLabelLayout> labels;   ///< the labels, in order
};

/// A built About window; closing it only hides it.
class AboutWindow {
 public:
  virtual ~AboutWindow() = default;
  /// Centres the window, brings it to the front and activates the application.
  virtual void show() = 0;
};

/// Builds About windows.
class AboutWindowFactory {
 public:
  virtual ~AboutWindowFactory() = default;
  /// A new, configured, not yet visible window floating above ordinary windows.
  virtual std::unique_ptr<AboutWindow> make(const AboutWindowLayout& layout) = 0;
};

}  // namespace tarnwick
