#include "about_window.h"

#include <utility>

namespace tarnwick {

std::vector<AboutLabelLayout> about_labels(const AboutCopy& texts) {
  // The first three hang from the top one below the other; the copyright
  // stands on the bottom, with nothing tying it to the description.
  return {
      {.text = texts.name, .font_size = 22, .bold = true, .secondary = false, .side_inset = 20, .offset = 32,
       .from_bottom = false},
      {.text = texts.version, .font_size = 13, .bold = false, .secondary = true, .side_inset = 20, .offset = 8,
       .from_bottom = false},
      {.text = texts.description, .font_size = 13, .bold = false, .secondary = false, .side_inset = 24,
       .offset = 16, .from_bottom = false},
      {.text = texts.copyright, .font_size = 11, .bold = false, .secondary = true, .side_inset = 20, .offset = 24,
       .from_bottom = true},
  };
}

AboutWindowLayout about_window_layout(const AboutCopy& texts) {
  return {std::string(ABOUT_WINDOW_TITLE), WINDOW_WIDTH, WINDOW_HEIGHT, about_labels(texts)};
}

std::unique_ptr<AboutWindow> make_about_window(AboutWindowFactory& factory, const AboutCopy& texts) {
  return factory.make(about_window_layout(texts));
}

void show_about_window(AboutWindow& window) { window.show(); }

}  // namespace tarnwick
