// The JSON reader and writer: the members reader accepts and refuses exactly
// what the whole reader does and keeps the same members; whatever the writer
// writes is printable ASCII and reads back as the same value.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "json.h"
#include "settings.h"
#include "utf8.h"

using namespace tarnwick;

namespace {

// Structural equality in which NaN equals NaN.
bool same(const JsonValue& a, const JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::Kind::Number: {
      const double x = a.as_number(), y = b.as_number();
      return x == y || (x != x && y != y);
    }
    case JsonValue::Kind::Array: {
      const auto& xs = a.as_array();
      const auto& ys = b.as_array();
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!same(xs[i], ys[i])) return false;
      }
      return true;
    }
    case JsonValue::Kind::Object: {
      const auto& xs = a.as_object();
      const auto& ys = b.as_object();
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        if (xs[i].first != ys[i].first || !same(xs[i].second, ys[i].second)) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

void check_members_reader(std::string_view text) {
  std::optional<JsonValue> whole;
  try {
    whole = parse_json(text);
  } catch (const JsonError&) {
  }
  std::optional<JsonValue::Object> members;
  bool refused = false;
  try {
    members = parse_json_members(text, {"a", "idle_threshold_seconds"});
  } catch (const JsonError&) {
    refused = true;
  }
  fuzz::check(refused == !whole.has_value(), "the readers disagree on whether the text is JSON");
  if (!whole) return;
  fuzz::check(members.has_value() == whole->is_object(), "the readers disagree on whether it is an object");
  if (!members) return;
  JsonValue::Object expected;
  for (const auto& [key, value] : whole->as_object()) {
    if (key == "a" || key == "idle_threshold_seconds") expected.emplace_back(key, value);
  }
  fuzz::check(same(JsonValue(*members), JsonValue(expected)), "the members reader kept other members or values");
}

void check_round_trip(const JsonValue& value) {
  std::string text;
  try {
    text = to_json(value);
  } catch (const JsonError&) {
    return;  // kinds the settings file never holds
  }
  for (const char c : text) fuzz::check(c >= 0x20 && c <= 0x7E, "the writer wrote a byte outside printable ASCII");
  fuzz::check(parse_json(text) == value, "written text reads back as another value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  check_members_reader(text);
  try {
    check_round_trip(parse_json(text));
  } catch (const JsonError&) {
  }
  // The settings file's own form: any whole number and any text a record may hold.
  if (size >= 4) {
    std::int32_t idle = 0;
    std::memcpy(&idle, data, sizeof idle);
    const std::string word(text.substr(4));
    if (is_valid_utf8(word)) {
      const std::string written = settings_to_json(Settings(idle, word));
      for (const char c : written) fuzz::check(c >= 0x20 && c <= 0x7E, "the settings file is not printable ASCII");
      const JsonValue back = parse_json(written);
      fuzz::check(back.find("idle_threshold_seconds")->as_number() == idle, "the idle threshold changed");
      fuzz::check(back.find("jiggle_interval")->as_string() == word, "the jiggle interval changed");
      fuzz::check(back.as_object().size() == 2, "the settings file holds other members");
    }
  }
  return 0;
}
