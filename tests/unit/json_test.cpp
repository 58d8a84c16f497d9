#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "json.h"

namespace tarnwick {
namespace {

TEST(Json, ReadsEveryKindOfValue) {
  const JsonValue doc = parse_json(" \t\r\n{\"a\": [null, true, false, -1.5e2, \"x\"], \"b\": {}}\n");
  ASSERT_TRUE(doc.is_object());
  const JsonValue::Array& a = doc.find("a")->as_array();
  ASSERT_EQ(a.size(), 5u);
  EXPECT_TRUE(a[0].is_null());
  EXPECT_TRUE(a[1].as_bool());
  EXPECT_FALSE(a[2].as_bool());
  EXPECT_EQ(a[3].as_number(), -150.0);
  EXPECT_EQ(a[4].as_string(), "x");
  EXPECT_TRUE(doc.find("b")->as_object().empty());
  EXPECT_EQ(doc.find("c"), nullptr);
  EXPECT_EQ(parse_json("[]").as_array().size(), 0u);
}

TEST(Json, ReadsNumbersAsCorrectlyRoundedDoubles) {
  struct Case { const char* text; double value; };
  const Case cases[] = {
      {"30", 30.0},       {"30.0", 30.0},   {"3e1", 30.0},          {"3E+1", 30.0},
      {"300e-1", 30.0},   {"-0", -0.0},     {"0.5", 0.5},           {"30.000000000000001", 30.0},
      {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0},  {"Infinity", HUGE_VAL},
      {"-Infinity", -HUGE_VAL},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json(c.text).as_number(), c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(parse_json("NaN").as_number()));
  // A very long integer neither crashes nor fails.
  EXPECT_TRUE(std::isinf(parse_json(std::string(5000, '9')).as_number()));
}

TEST(Json, NumbersDoNotDependOnTheLocale) {
  const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (chosen == nullptr) chosen = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma installed";
  EXPECT_EQ(parse_json("2.5").as_number(), 2.5);
  EXPECT_EQ(parse_json("-1.25e1").as_number(), -12.5);
  std::setlocale(LC_NUMERIC, "C");
}

TEST(Json, RejectsTextThatIsNotExactlyOneValue) {
  const char* cases[] = {
      "", " ", "{", "{\"a\": 1", "{\"a\": 1}x", "{\"a\": 1} {}", "[1,]", "{\"a\": 1,}", "{a: 1}",
      "{'a': 1}", "{\"a\" 1}", "[1 2]", "+1", "030", "-", "1.", ".5", "1e", "1e+", "0x10", "-NaN",
      "nul", "True", "infinity", "\"abc", "\"a\\x\"", "\"\\u12\"", "\"\\u12g4\"",
      "\"tab\there\"", "\"line\nbreak\"", "\"\x01\"", "\xef\xbb\xbf{}", "\f{}", "\v{}", "{}\f",
      "\xc2\xa0{}",  // no-break space is not JSON white space
  };
  for (const char* text : cases) {
    EXPECT_THROW(parse_json(text), JsonError) << text;
  }
  EXPECT_THROW(parse_json(std::string("{}\0", 3)), JsonError);
}

TEST(Json, RejectsInvalidUtf8Anywhere) {
  const char* cases[] = {
      "\"\xff\"", "\"\xc0\xaf\"", "\"\xe0\x80\xaf\"", "\"\xed\xa0\x80\"", "\"\xf4\x90\x80\x80\"", "\"\xe2\x82\"",
      "{\"a\": 1} \x80", "\"\x80\"",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(is_valid_utf8(text)) << text;
    EXPECT_THROW(parse_json(text), JsonError) << text;
  }
  EXPECT_TRUE(is_valid_utf8("a\xc3\xa9\xe2\x80\x93\xf0\x9f\x98\x80"));
}

TEST(Json, DecodesEscapesInStringsAndKeys) {
  struct Case { const char* text; std::string value; };
  const Case cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("every\u005f10")", "every_10"},
      {R"("\u00E9\u2013")", "\xc3\xa9\xe2\x80\x93"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\ud800x")", "\xed\xa0\x80x"},  // a lone surrogate is kept, not an error
      {R"("\ud800\u0041")", "\xed\xa0\x80" "A"},
      {"\"raw \xe2\x80\x93 \x7f\"", "raw \xe2\x80\x93 \x7f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json(c.text).as_string(), c.value) << c.text;
  }
  EXPECT_NE(parse_json(R"({"k\u0065y": 1})").find("key"), nullptr);
}

TEST(Json, RepeatedKeyKeepsItsLastValueAtItsFirstPlace) {
  const JsonValue doc = parse_json(R"({"a": 1, "b": 2, "a": 3})");
  ASSERT_EQ(doc.as_object().size(), 2u);
  EXPECT_EQ(doc.as_object()[0].first, "a");
  EXPECT_EQ(doc.find("a")->as_number(), 3.0);
  EXPECT_EQ(to_json(doc), R"({"a": 3, "b": 2})");
}

TEST(Json, DeepNestingIsCappedInsteadOfOverflowingTheStack) {
  const auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
  EXPECT_NO_THROW(parse_json(nested(JSON_MAX_DEPTH)));
  EXPECT_THROW(parse_json(nested(JSON_MAX_DEPTH + 1)), JsonError);
  EXPECT_THROW(parse_json(std::string(1'000'000, '[')), JsonError);
  std::string objects;
  for (int i = 0; i < 100'000; ++i) objects += "{\"a\":";
  EXPECT_THROW(parse_json(objects), JsonError);
}

TEST(Json, WritesObjectsStringsAndWholeNumbersOnOneLine) {
  JsonValue::Object members;
  members.emplace_back("n", JsonValue(-120));
  members.emplace_back("s", JsonValue("x"));
  members.emplace_back("empty", JsonValue(JsonValue::Object{}));
  EXPECT_EQ(to_json(JsonValue(std::move(members))), R"({"n": -120, "s": "x", "empty": {}})");
  EXPECT_EQ(to_json(JsonValue(30.0)), "30");
  // The settings file never holds anything else, so nothing else is written.
  for (const JsonValue& value : {JsonValue(2.5), JsonValue(std::nan("")), JsonValue(HUGE_VAL), JsonValue(1e300),
                                 JsonValue(nullptr), JsonValue(true), JsonValue(JsonValue::Array{})}) {
    EXPECT_THROW(to_json(value), JsonError);
  }
}

TEST(Json, MembersReaderKeepsOnlyTheNamedMembersAndChecksTheRest) {
  const auto members = parse_json_members(
      R"({"a": 1, "skip": [1, {"x": "é"}, null], "b": "two", "a": 3, "c": {"a": 9}})", {"a", "b"});
  ASSERT_TRUE(members.has_value());
  EXPECT_EQ(*members, (JsonValue::Object{{"a", JsonValue(3)}, {"b", JsonValue("two")}}));
  for (const char* other : {"[1]", "\"a\"", "3", "null"}) EXPECT_EQ(parse_json_members(other, {"a"}), std::nullopt);
  // What parse_json refuses, the members reader refuses too, also inside skipped members.
  for (const char* bad : {R"({"skip": [1,], "a": 1})", R"({"skip": "\x", "a": 1})", R"({"skip": "\u12", "a": 1})",
                          R"({"skip": 01, "a": 1})", R"({"a": 1} x)", R"([1,])", "\xef\xbb\xbf{}"}) {
    EXPECT_THROW(parse_json(bad), JsonError) << bad;
    EXPECT_THROW(parse_json_members(bad, {"a"}), JsonError) << bad;
  }
  const std::string deep = R"({"a": 1, "skip": )" + std::string(JSON_MAX_DEPTH + 1, '[') + std::string(JSON_MAX_DEPTH + 1, ']') + "}";
  EXPECT_THROW(parse_json_members(deep, {"a"}), JsonError);
}

TEST(Json, EscapesEverythingOutsidePrintableAscii) {
  struct Case { std::string value; const char* text; };
  const Case cases[] = {
      {"\"\\/", R"("\"\\/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f\u007f")"},
      {"Random 5\xe2\x80\x93" "15 seconds", R"("Random 5\u201315 seconds")"},
      {"\xc3\xa9\xef\xbf\xbf", R"("\u00e9\uffff")"},
      {"\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
      {"\xed\xa0\x80", R"("\ud800")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_json(JsonValue(c.value)), c.text) << c.text;
    EXPECT_EQ(parse_json(c.text).as_string(), c.value) << c.text;
  }
  EXPECT_THROW(to_json(JsonValue("bad \xff")), JsonError);
}

}  // namespace
}  // namespace tarnwick
