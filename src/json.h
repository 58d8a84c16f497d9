#pragma once
// A small JSON reader and writer, enough for Tarnwick's settings file.
//
// Reading is strict: the text must be valid UTF-8 holding exactly one JSON
// value, with optional space, tab, line feed or carriage return around it.
// The words NaN, Infinity and -Infinity are taken as numbers, a number too
// large for a double becomes an infinity, and a key repeated in an object keeps
// the value of its last occurrence (at the place of its first).
//
// Writing covers what the settings file holds (objects, strings, whole numbers):
// one line with ", " between members and ": " after keys, every character
// outside printable ASCII escaped, so the text is plain ASCII.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "utf8.h"

namespace tarnwick {

/// Raised when text is not one valid JSON value or a value cannot be written.
class JsonError : public std::runtime_error {
 public:
  /// An error with its message; `offset` is the byte position in the text read (0 for writing).
  JsonError(const std::string& message, std::size_t offset = 0);
  /// Byte position in the text where reading failed.
  std::size_t offset() const { return _offset; }

 private:
  std::size_t _offset;
};

/// One JSON value: null, a boolean, a number, a string, an array or an object.
class JsonValue {
 public:
  /// The elements of an array, in order.
  using Array = std::vector<JsonValue>;
  /// The members of an object, in order of first appearance, keys unique.
  using Object = std::vector<std::pair<std::string, JsonValue>>;
  /// The kind of a value.
  enum class Kind { Null, Bool, Number, String, Array, Object };

  /// null.
  JsonValue() = default;
  /// null.
  JsonValue(std::nullptr_t) {}
  /// true or false.
  JsonValue(bool value) : _data(value) {}
  /// A number.
  JsonValue(double value) : _data(value) {}
  /// A number.
  JsonValue(int value) : _data(static_cast<double>(value)) {}
  /// A string (UTF-8).
  JsonValue(std::string value) : _data(std::move(value)) {}
  /// A string (UTF-8).
  JsonValue(const char* value) : _data(std::string(value)) {}
  /// An array.
  JsonValue(Array value) : _data(std::move(value)) {}
  /// An object; later duplicates of a key replace the value of the first.
  JsonValue(Object value);

  /// The kind of this value.
  Kind kind() const { return static_cast<Kind>(_data.index()); }
  /// Whether this is null.
  bool is_null() const { return kind() == Kind::Null; }
  /// Whether this is true or false.
  bool is_bool() const { return kind() == Kind::Bool; }
  /// Whether this is a number (also NaN or an infinity).
  bool is_number() const { return kind() == Kind::Number; }
  /// Whether this is a string.
  bool is_string() const { return kind() == Kind::String; }
  /// Whether this is an array.
  bool is_array() const { return kind() == Kind::Array; }
  /// Whether this is an object.
  bool is_object() const { return kind() == Kind::Object; }

  /// The boolean; throws std::bad_variant_access for another kind.
  bool as_bool() const { return std::get<bool>(_data); }
  /// The number; throws std::bad_variant_access for another kind.
  double as_number() const { return std::get<double>(_data); }
  /// The string; throws std::bad_variant_access for another kind.
  const std::string& as_string() const { return std::get<std::string>(_data); }
  /// The array; throws std::bad_variant_access for another kind.
  const Array& as_array() const { return std::get<Array>(_data); }
  /// The object's members; throws std::bad_variant_access for another kind.
  const Object& as_object() const { return std::get<Object>(_data); }

  /// The member with exactly this key, or nullptr when missing or this is no object.
  const JsonValue* find(std::string_view key) const;

  /// Structural equality (NaN is unequal to itself, as for doubles).
  friend bool operator==(const JsonValue& a, const JsonValue& b) { return a._data == b._data; }

 private:
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> _data;
};

/// Deepest nesting of arrays and objects that parse_json accepts.
inline constexpr int JSON_MAX_DEPTH = 512;


/// Parses UTF-8 text holding exactly one JSON value; throws JsonError otherwise.
JsonValue parse_json(std::string_view text);

/// The members with one of `keys` of the object that UTF-8 `text` holds (a repeated key by
/// its last value, in order of first appearance); nothing when the text holds a valid value
/// that is no object. Everything else is checked as strictly as parse_json does but not
/// kept, so memory stays bounded by the kept members. Throws JsonError where parse_json would.
std::optional<JsonValue::Object> parse_json_members(std::string_view text,
                                                    std::initializer_list<std::string_view> keys);

/// One-line JSON text of an object, string or whole number, ASCII only; throws JsonError
/// for another kind, a fraction or a string that is not UTF-8.
std::string to_json(const JsonValue& value);

}  // namespace tarnwick
