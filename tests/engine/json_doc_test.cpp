// The scene files' JSON reader: what it accepts and how it reads it, and the line,
// column and reason it gives for what it refuses. Faults the loader turns into its own
// messages are in load_errors_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/json_doc.h"

namespace zt {
namespace {

TEST(JsonDoc, ReadsValuesNumbersKeepingTheirKind) {
  JsonDoc doc(R"({"u": 18446744073709551615, "i": -9223372036854775808, "zero": -0, "f": 0.1, "e": 25E-1,
                  "big": 18446744073709551616, "tiny": 1e-400, "t": true, "n": null, "s": "x", "a": [1, [2], {}]})");
  const JsonValue& r = doc.root();
  ASSERT_TRUE(r.is_object());
  EXPECT_TRUE(r.Find("u")->is_unsigned());
  EXPECT_EQ(r.Find("u")->as_uint64(), UINT64_MAX);
  EXPECT_TRUE(r.Find("i")->is_integer());
  EXPECT_FALSE(r.Find("i")->is_unsigned());
  EXPECT_EQ(r.Find("i")->as_int64(), INT64_MIN);
  EXPECT_TRUE(r.Find("zero")->is_integer());
  EXPECT_EQ(r.Find("zero")->as_int64(), 0);
  EXPECT_TRUE(r.Find("f")->is_float());
  EXPECT_EQ(r.Find("f")->as_double(), 0.1);
  EXPECT_EQ(r.Find("e")->as_double(), 2.5);
  EXPECT_TRUE(r.Find("big")->is_float()) << "past 64 bits an integer becomes a double";
  EXPECT_EQ(r.Find("big")->as_double(), 18446744073709551616.0);
  EXPECT_EQ(r.Find("tiny")->as_double(), 0.0) << "below the smallest double: zero";
  EXPECT_TRUE(r.Find("t")->as_bool());
  EXPECT_TRUE(r.Find("n")->is_null());
  EXPECT_EQ(r.Find("s")->text(), "x");
  const JsonValue& a = *r.Find("a");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1][0].as_int64(), 2);
  EXPECT_TRUE(a[2].is_object());
  EXPECT_EQ(a[2].size(), 0u);
  EXPECT_EQ(r.Find("missing"), nullptr);
  EXPECT_EQ(a.Find("s"), nullptr) << "an array has no keys";
}

TEST(JsonDoc, UnescapesTexts) {
  JsonDoc doc(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00", "a\u0000b", "h\u00E9llo w\u00f6rld, plain past eight bytes"])");
  const JsonValue& r = doc.root();
  EXPECT_EQ(r[0].text(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(r[1].text(), "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
  EXPECT_EQ(r[2].text(), std::string("a\0b", 3));
  EXPECT_EQ(r[3].text(), "h\xc3\xa9llo w\xc3\xb6rld, plain past eight bytes");
}

TEST(JsonDoc, MembersComeInKeyOrderAndARepeatedKeyKeepsItsLastValue) {
  JsonDoc doc(R"({"b": 1, "a": 2, "c": 3, "a": 4})");
  const JsonValue& r = doc.root();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r.members()[0].key, "a");
  EXPECT_EQ(r.members()[0].value.as_int64(), 4);
  EXPECT_EQ(r.members()[1].key, "b");
  EXPECT_EQ(r.members()[2].key, "c");
  // Past a handful of members a lookup halves its way through them.
  std::string many = "{";
  for (int i = 40; i >= 0; --i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + (i ? ", " : "}");
  JsonDoc big(many);
  ASSERT_EQ(big.root().size(), 41u);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(big.root().Find("k" + std::to_string(i))->as_int64(), i);
  EXPECT_EQ(big.root().Find("k41"), nullptr);
}

TEST(JsonDoc, AcceptsAByteOrderMarkAndSpaceAround) {
  JsonDoc doc("\xEF\xBB\xBF \r\n\t[1] \n");
  EXPECT_EQ(doc.root()[0].as_int64(), 1);
}

TEST(JsonDoc, NestingUpToTheLimitIsRead) {
  std::string deep = std::string(JsonDoc::kMaxDepth, '[') + std::string(JsonDoc::kMaxDepth, ']');
  JsonDoc doc(deep);
  EXPECT_TRUE(doc.root().is_array());
}

struct Refused {
  const char* name;
  std::string text;
  std::string message;  // a part of what() that must be there
};

class JsonDocRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(JsonDocRefuses, NamingTheLineTheColumnAndWhy) {
  const Refused& c = GetParam();
  try {
    JsonDoc doc(c.text);
    FAIL() << "accepted";
  } catch (const JsonError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonDocRefuses,
    ::testing::Values(
        Refused{"empty", "", "malformed JSON at line 1, column 1: the file holds no JSON value"},
        Refused{"spaces_only", "  \n  ", "at line 2, column 3"},
        Refused{"place_on_a_later_line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "at line 3, column 7: expected ':'"},
        Refused{"trailing_comma", "[1, 2,]", "column 7: expected a value"},
        Refused{"trailing_comma_in_object", "{\"a\": 1,}", "expected a key in double quotes"},
        Refused{"text_after", "{} x", "column 4: text after the end of the document"},
        Refused{"nul_after", std::string("{}\0", 3), "text after the end of the document"},
        Refused{"two_documents", "[][]", "text after the end of the document"},
        Refused{"cut_short", "{\"a\": [1,", "unexpected end of the file"},
        Refused{"open_text", "[\"abc", "a text is not closed"},
        Refused{"single_quotes", "['a']", "expected a value"},
        Refused{"bad_literal", "[tru]", "expected a value"},
        Refused{"nan", "[NaN]", "expected a value"},
        Refused{"plus_sign", "[+1]", "expected a value"},
        Refused{"leading_zero", "[01]", "column 3: expected ',' or ']'"},
        Refused{"bare_minus", "[-]", "expected a digit"},
        Refused{"bare_point", "[1.]", "expected a digit after '.'"},
        Refused{"bare_exponent", "[1e+]", "expected a digit in the exponent"},
        Refused{"too_large", "[1, 2E552E]", "unreadable JSON at line 1, column 5: the number 2E552 is too large"},
        Refused{"too_large_negative", "[-1e400]", "the number -1e400 is too large"},
        Refused{"control_character", "[\"a\tb\"]", "column 4: a control character in a text"},
        Refused{"unknown_escape", "[\"\\x\"]", "unknown escape"},
        Refused{"short_unicode_escape", "[\"\\u12\"]", "four hexadecimal digits"},
        Refused{"lone_high_surrogate", "[\"\\ud83d\"]", "must be followed by a low one"},
        Refused{"two_high_surrogates", "[\"\\ud83d\\ud83d\"]", "must be followed by a low one"},
        Refused{"lone_low_surrogate", "[\"\\ude00\"]", "a lone low surrogate"},
        Refused{"overlong_utf8", "[\"\xc0\xaf\"]", "column 3: a text that is not valid UTF-8"},
        Refused{"surrogate_in_utf8", "[\"\xed\xa0\x80\"]", "not valid UTF-8"},
        Refused{"past_the_last_code_point", "[\"\xf4\x90\x80\x80\"]", "not valid UTF-8"},
        Refused{"cut_utf8", "[\"\xe2\x82\"]", "not valid UTF-8"},
        Refused{"stray_continuation_byte", "[\"\x80\"]", "not valid UTF-8"},
        Refused{"not_utf8_outside_texts", "[1\xff]", "expected ',' or ']'"},
        Refused{"too_deep", std::string(JsonDoc::kMaxDepth + 1, '['), "column 1001: nested deeper than 1000 levels"},
        Refused{"too_deep_objects", [] {
                  std::string s;
                  for (int i = 0; i < 100000; ++i) s += "{\"a\": ";
                  return s;
                }(), "nested deeper than"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zt
