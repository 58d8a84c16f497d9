#include "json.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

#if defined(__APPLE__)
#include <xlocale.h>
#else
#include <locale.h>
#endif

#include "utf8.h"

namespace tarnwick {

namespace {

// Decimal text <-> double must not depend on the user's locale (a decimal
// comma would break both directions), so conversions use the C locale.
locale_t c_locale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

double decimal_to_double(const std::string& literal) {
  // Correctly rounded; overflow gives an infinity and underflow zero, as wanted.
  return strtod_l(literal.c_str(), nullptr, c_locale());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Members in order of first appearance; a repeated key takes the later value.
class ObjectBuilder {
 public:
  void add(std::string key, JsonValue value) {
    auto [it, inserted] = _index.try_emplace(key, _members.size());
    if (inserted) {
      _members.emplace_back(std::move(key), std::move(value));
    } else {
      _members[it->second].second = std::move(value);
    }
  }
  JsonValue::Object take() { return std::move(_members); }

 private:
  JsonValue::Object _members;
  std::unordered_map<std::string, std::size_t> _index;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : _text(text) {}

  JsonValue parse_document() {
    skip_whitespace();
    JsonValue value = parse_value(0, true);
    finish();
    return value;
  }

  // The top-level object's members named in `keys`; every other value is
  // walked by the same grammar without being kept.
  std::optional<JsonValue::Object> parse_members(std::initializer_list<std::string_view> keys) {
    skip_whitespace();
    const bool object = peek() == '{';
    JsonValue value = object ? parse_object(1, true, &keys) : parse_value(0, false);
    finish();
    if (!object) return std::nullopt;
    return value.as_object();
  }

 private:
  void finish() {
    skip_whitespace();
    if (_pos != _text.size()) fail("Extra data");
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw JsonError(what + " at byte " + std::to_string(_pos), _pos);
  }

  bool at_end() const { return _pos >= _text.size(); }
  char peek() const { return at_end() ? '\0' : _text[_pos]; }

  void skip_whitespace() {
    while (!at_end()) {
      const char c = _text[_pos];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++_pos;
    }
  }

  bool consume_word(std::string_view word) {
    if (_text.substr(_pos, word.size()) != word) return false;
    _pos += word.size();
    return true;
  }

  // With `keep` false the value is checked but not built (the result is null).
  JsonValue parse_value(int depth, bool keep) {
    if (at_end()) fail("Expecting value");
    switch (_text[_pos]) {
      case '{': return parse_object(depth + 1, keep, nullptr);
      case '[': return parse_array(depth + 1, keep);
      case '"': return JsonValue(parse_string(keep));
      case 'n': if (consume_word("null")) return JsonValue(nullptr); break;
      case 't': if (consume_word("true")) return JsonValue(true); break;
      case 'f': if (consume_word("false")) return JsonValue(false); break;
      case 'N': if (consume_word("NaN")) return JsonValue(std::nan("")); break;
      case 'I': if (consume_word("Infinity")) return JsonValue(HUGE_VAL); break;
      case '-':
        if (consume_word("-Infinity")) return JsonValue(-HUGE_VAL);
        return parse_number(keep);
      default:
        if (is_digit(_text[_pos])) return parse_number(keep);
        break;
    }
    fail("Expecting value");
  }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  JsonValue parse_number(bool keep) {
    const std::size_t start = _pos;
    if (peek() == '-') ++_pos;
    if (peek() == '0') {
      ++_pos;
    } else if (is_digit(peek())) {
      while (is_digit(peek())) ++_pos;
    } else {
      fail("Expecting value");
    }
    if (peek() == '.') {
      ++_pos;
      if (!is_digit(peek())) fail("Expecting digit after decimal point");
      while (is_digit(peek())) ++_pos;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++_pos;
      if (peek() == '+' || peek() == '-') ++_pos;
      if (!is_digit(peek())) fail("Expecting digit in exponent");
      while (is_digit(peek())) ++_pos;
    }
    if (!keep) return JsonValue();
    return JsonValue(decimal_to_double(std::string(_text.substr(start, _pos - start))));
  }

  char32_t parse_hex4() {
    if (_text.size() - _pos < 4) fail("Invalid \\uXXXX escape");
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const int digit = hex_value(_text[_pos + static_cast<std::size_t>(k)]);
      if (digit < 0) fail("Invalid \\uXXXX escape");
      value = (value << 4) | static_cast<char32_t>(digit);
    }
    _pos += 4;
    return value;
  }

  std::string parse_string(bool keep) {
    ++_pos;  // opening quotation mark
    std::string out;
    while (true) {
      if (at_end()) fail("Unterminated string");
      const char c = _text[_pos];
      if (c == '"') {
        ++_pos;
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail("Invalid control character");
      if (c != '\\') {
        if (keep) out += c;  // the whole text was checked to be UTF-8 already
        ++_pos;
        continue;
      }
      ++_pos;
      if (at_end()) fail("Unterminated string");
      const char escape = _text[_pos++];
      if (!keep) {
        if (escape == 'u') {
          parse_hex4();
        } else if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) {
          --_pos;
          fail("Invalid \\escape");
        }
        continue;
      }
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t cp = parse_hex4();
          // A high surrogate followed by an escaped low one is one character;
          // any other surrogate stays a lone one.
          if (cp >= 0xD800 && cp <= 0xDBFF && _text.substr(_pos, 2) == "\\u") {
            const std::size_t saved = _pos;
            _pos += 2;
            const char32_t low = parse_hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              _pos = saved;
            }
          }
          append_utf8(out, cp);
          break;
        }
        default:
          --_pos;
          fail("Invalid \\escape");
      }
    }
  }

  JsonValue parse_array(int depth, bool keep) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting too deep");
    ++_pos;  // [
    JsonValue::Array items;
    skip_whitespace();
    if (peek() == ']') {
      ++_pos;
      return JsonValue(std::move(items));
    }
    while (true) {
      skip_whitespace();
      JsonValue item = parse_value(depth, keep);
      if (keep) items.push_back(std::move(item));
      skip_whitespace();
      if (peek() == ',') {
        ++_pos;
      } else if (peek() == ']') {
        ++_pos;
        return JsonValue(std::move(items));
      } else {
        fail("Expecting ',' delimiter");
      }
    }
  }

  // With `wanted`, only the members with one of its keys are kept.
  JsonValue parse_object(int depth, bool keep, const std::initializer_list<std::string_view>* wanted) {
    if (depth > JSON_MAX_DEPTH) fail("Nesting too deep");
    ++_pos;  // {
    ObjectBuilder members;
    skip_whitespace();
    if (peek() == '}') {
      ++_pos;
      return JsonValue(members.take());
    }
    while (true) {
      skip_whitespace();
      if (peek() != '"') fail("Expecting property name enclosed in double quotes");
      std::string key = parse_string(keep);
      skip_whitespace();
      if (peek() != ':') fail("Expecting ':' delimiter");
      ++_pos;
      skip_whitespace();
      const bool keep_member =
          keep && (wanted == nullptr || std::find(wanted->begin(), wanted->end(), key) != wanted->end());
      JsonValue member = parse_value(depth, keep_member);
      if (keep_member) members.add(std::move(key), std::move(member));
      skip_whitespace();
      if (peek() == ',') {
        ++_pos;
      } else if (peek() == '}') {
        ++_pos;
        return JsonValue(members.take());
      } else {
        fail("Expecting ',' delimiter");
      }
    }
  }

  std::string_view _text;
  std::size_t _pos = 0;
};

// The settings file holds whole numbers only; anything else is refused rather
// than written in a form nobody reads back.
void write_number(std::string& out, double value) {
  if (!(value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)) {
    throw JsonError("Only whole numbers are written");
  }
  out += std::to_string(static_cast<long long>(value));
}

void write_escaped_unit(std::string& out, unsigned unit) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += HEX[(unit >> shift) & 0xFu];
}

void write_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    if (!next_code_point(text, i, cp, true)) throw JsonError("String is not valid UTF-8");
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp >= 0x20 && cp <= 0x7E) {
          out += static_cast<char>(cp);
        } else if (cp < 0x10000) {
          write_escaped_unit(out, cp);
        } else {
          const char32_t v = cp - 0x10000;
          write_escaped_unit(out, 0xD800 + (v >> 10));
          write_escaped_unit(out, 0xDC00 + (v & 0x3FF));
        }
    }
  }
  out += '"';
}

void write_value(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Number: write_number(out, value.as_number()); break;
    case JsonValue::Kind::String: write_string(out, value.as_string()); break;
    case JsonValue::Kind::Object: {
      out += '{';
      const char* separator = "";
      for (const auto& [key, member] : value.as_object()) {
        out += separator;
        write_string(out, key);
        out += ": ";
        write_value(out, member);
        separator = ", ";
      }
      out += '}';
      break;
    }
    default: throw JsonError("Only objects, strings and whole numbers are written");
  }
}

}  // namespace

JsonError::JsonError(const std::string& message, std::size_t offset)
    : std::runtime_error(message), _offset(offset) {}

JsonValue::JsonValue(Object value) {
  ObjectBuilder members;
  for (auto& [key, member] : value) members.add(std::move(key), std::move(member));
  _data = members.take();
}

const JsonValue* JsonValue::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [name, member] : as_object()) {
    if (name == key) return &member;
  }
  return nullptr;
}

JsonValue parse_json(std::string_view text) {
  if (!is_valid_utf8(text)) throw JsonError("Text is not valid UTF-8");
  return Parser(text).parse_document();
}

std::optional<JsonValue::Object> parse_json_members(std::string_view text,
                                                    std::initializer_list<std::string_view> keys) {
  if (!is_valid_utf8(text)) throw JsonError("Text is not valid UTF-8");
  return Parser(text).parse_members(keys);
}

std::string to_json(const JsonValue& value) {
  std::string out;
  write_value(out, value);
  return out;
}

}  // namespace tarnwick
