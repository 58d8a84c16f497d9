#pragma once
// The About window with Qt Widgets: a fixed-size window that floats above
// ordinary windows, whose labels are placed as the core describes them (the
// first ones hanging from the top one below the other, the last standing on
// the bottom). Closing it only hides it.

#include <memory>

#include "platform/about_window_factory.h"

class QWidget;

namespace tarnwick::x11 {

/// A built About window.
class QtAboutWindow : public AboutWindow {
 public:
  /// Takes over the built window widget.
  explicit QtAboutWindow(std::unique_ptr<QWidget> window);
  ~QtAboutWindow() override;
  /// Centres the window on the screen, shows it, raises and activates it.
  void show() override;
  /// The window widget (for tests).
  QWidget* widget() const { return _window.get(); }

 private:
  std::unique_ptr<QWidget> _window;
};

/// Builds About windows with Qt Widgets; a QApplication must exist.
class QtAboutWindowFactory : public AboutWindowFactory {
 public:
  /// A new, hidden window for the layout.
  std::unique_ptr<AboutWindow> make(const AboutWindowLayout& layout) override;
};

}  // namespace tarnwick::x11
