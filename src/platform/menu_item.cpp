#include "platform/menu_item.h"

namespace tarnwick {

MenuItem::MenuItem(std::string title, Callback callback, std::string key_equivalent)
    : _title(std::move(title)), _callback(std::move(callback)), _key_equivalent(std::move(key_equivalent)) {}

MenuItemPtr MenuItem::make(std::string title, Callback callback, std::string key_equivalent) {
  return std::make_shared<MenuItem>(std::move(title), std::move(callback), std::move(key_equivalent));
}

void MenuItem::set_title(std::string title) {
  if (title == _title) return;  // the same text again: nothing to show
  _title = std::move(title);
  changed();
}

void MenuItem::set_state(bool on) {
  if (on == _state) return;
  _state = on;
  changed();
}

void MenuItem::add(MenuItemPtr child) { _submenu.push_back(std::move(child)); }

void MenuItem::choose() {
  if (_callback) _callback(*this);
}

void MenuItem::changed() const {
  if (_observer) _observer(*this);
}

}  // namespace tarnwick
