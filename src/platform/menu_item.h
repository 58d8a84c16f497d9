#pragma once
// The status menu's items as the core sees them. The status-bar shell mirrors
// these objects into its toolkit's menu, watches them for title and check-mark
// changes, and calls choose() on the main thread when the user picks one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

class MenuItem;

/// A shared menu item; a null row in a menu sequence is a separator marker.
using MenuItemPtr = std::shared_ptr<MenuItem>;

/// One entry of a menu sequence: an item, or nullptr for a separator line.
using MenuRow = MenuItemPtr;

/// A status-menu item: title, check state, callback, key equivalent, submenu.
class MenuItem {
 public:
  /// Called with the chosen item on the main thread.
  using Callback = std::function<void(MenuItem&)>;
  /// Told about every change of title or check state (the shell mirrors it).
  using Observer = std::function<void(const MenuItem&)>;

  /// An item with a title, an optional callback and an optional one-character key equivalent.
  explicit MenuItem(std::string title, Callback callback = {}, std::string key_equivalent = {});

  /// Makes a shared item; the usual way to build one.
  static MenuItemPtr make(std::string title, Callback callback = {}, std::string key_equivalent = {});

  /// The separator marker of a menu sequence.
  static MenuRow separator() { return nullptr; }

  /// The item's title.
  const std::string& title() const { return _title; }
  /// Rewrites the title and tells the observer; the same title again does nothing.
  void set_title(std::string title);
  /// The check state: true when the item carries the check mark.
  bool state() const { return _state; }
  /// Sets the check state and tells the observer; the same state again does nothing.
  void set_state(bool on);
  /// The key equivalent ("" for none).
  const std::string& key_equivalent() const { return _key_equivalent; }
  /// Whether choosing the item calls anything.
  bool has_callback() const { return static_cast<bool>(_callback); }
  /// Appends an item to this item's submenu.
  void add(MenuItemPtr child);
  /// The submenu's items, in order (empty for a plain command).
  const std::vector<MenuItemPtr>& submenu() const { return _submenu; }
  /// Calls the callback with this item, as when the user chooses it.
  void choose();
  /// Installs the one observer of this item (the shell that shows it).
  void set_observer(Observer observer) { _observer = std::move(observer); }

 private:
  void changed() const;

  std::string _title;
  Callback _callback;
  std::string _key_equivalent;
  bool _state = false;
  std::vector<MenuItemPtr> _submenu;
  Observer _observer;
};

}  // namespace tarnwick
