// The scene files' JSON document: what it keeps of a text and how, and the line and
// column it gives for what the reader refuses. Faults the loader turns into its own
// messages are in load_errors_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/json_doc.h"

namespace zt {
namespace {

// The numbers sit on the edges of each kind: "u" is the largest 64-bit unsigned value and "big" is
// one more, so the first stays an integer and the second becomes a double. "zero" is written -0
// and must still count as an integer.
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
  // 2 to the power 64 has an exact double, so an exact comparison holds here.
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
  // The length is given because the NUL inside the literal would otherwise end the expected text
  // after "a".
  EXPECT_EQ(r[2].text(), std::string("a\0b", 3));
  EXPECT_EQ(r[3].text(), "h\xc3\xa9llo w\xc3\xb6rld, plain past eight bytes");
}

TEST(JsonDoc, MembersComeInTheirWrittenOrderAndARepeatedKeyKeepsItsLastValue) {
  JsonDoc doc(R"({"b": 1, "a": 2, "c": {"a": 5, "a": 6}, "a": 4})");
  const JsonValue& r = doc.root();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r.members()[0].key, "b");
  EXPECT_EQ(r.members()[1].key, "a");
  EXPECT_EQ(r.members()[1].value.as_int64(), 4) << "the last value, in the first place";
  EXPECT_EQ(r.members()[2].key, "c");
  EXPECT_EQ(r.Find("a")->as_int64(), 4);
  ASSERT_EQ(r.Find("c")->size(), 1u) << "an inner object keeps its own keys apart";
  EXPECT_EQ(r.Find("c")->Find("a")->as_int64(), 6);
  std::string many = "{";
  // Keys are written from k40 down to k0, so a document that sorted its members would fail the
  // order check below. The last turn, i = 0, closes the object instead of adding a comma.
  for (int i = 40; i >= 0; --i) many += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + (i ? ", " : "}");
  JsonDoc big(many);
  ASSERT_EQ(big.root().size(), 41u);
  for (int i = 0; i <= 40; ++i) EXPECT_EQ(big.root().Find("k" + std::to_string(i))->as_int64(), i);
  EXPECT_EQ(big.root().members()[0].key, "k40");
  EXPECT_EQ(big.root().Find("k41"), nullptr);
}

TEST(JsonDoc, AcceptsAByteOrderMarkAndSpaceAround) {
  JsonDoc doc("\xEF\xBB\xBF \r\n\t[1] \n");
  EXPECT_EQ(doc.root()[0].as_int64(), 1);
}

TEST(JsonDoc, NestingIsReadTo1024LevelsAndRefusedPastThem) {
  // The 1 in the innermost bracket is a value and adds no level, so this text sits exactly at the
  // limit.
  JsonDoc doc(std::string(1024, '[') + "1" + std::string(1024, ']'));
  EXPECT_TRUE(doc.root().is_array());
  // Far past the limit the text is refused at the first level too deep, without a crash.
  try {
    JsonDoc deep(std::string(100000, '[') + std::string(100000, ']'));
    FAIL() << "accepted";
  } catch (const JsonError& e) {
    // Column 1025 is the first bracket past the 1024 allowed. The message is compared whole, so a
    // change to its wording or to the limit must be made here too.
    EXPECT_EQ(std::string(e.what()), "malformed JSON at line 1, column 1025: nested deeper than 1024 levels");
  }
}

struct Refused {
  const char* name;
  std::string text;
  std::string place;  // the start of what(): where the fault is
  // Rows that leave this out check only the place.
  std::string why = "";  // a piece of the reason, where it matters
};

class JsonDocRefuses : public ::testing::TestWithParam<Refused> {};

// The place is counted in bytes from 1, on the line of the fault.
TEST_P(JsonDocRefuses, NamingTheLineAndTheColumn) {
  const Refused& c = GetParam();
  try {
    JsonDoc doc(c.text);
    FAIL() << "accepted";
  } catch (const JsonError& e) {
    std::string what = e.what();
    // rfind from position 0 can match only at the start, which makes this a starts-with test.
    // Without the ": " after the place, "column 1" would also accept "column 10".
    EXPECT_EQ(what.rfind("malformed JSON at " + c.place + ": ", 0), 0u) << what;
    EXPECT_NE(what.find(c.why), std::string::npos) << what;
    EXPECT_EQ(what.find("json.exception"), std::string::npos) << "the library's own tag stays out: " << what;
  }
}

// Where the text breaks off, the place is one past its last byte: cut_short has 9 bytes and is
// refused at column 10. A number too large is placed at its first digit, 2E552 at column 5, and a
// lone surrogate at the opening quote of its text, but a raw control character at its own byte.
// Each name becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonDocRefuses,
    ::testing::Values(
        Refused{"empty", "", "line 1, column 1", "no JSON"},
        Refused{"spaces_only", "  \n  ", "line 2, column 3"},
        Refused{"place_on_a_later_line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "line 3, column 7"},
        Refused{"trailing_comma", "[1, 2,]", "line 1, column 7"},
        Refused{"text_after", "{} x", "line 1, column 4", "expected end of input"},
        Refused{"two_documents", "[][]", "line 1, column 3"},
        Refused{"cut_short", "{\"a\": [1,", "line 1, column 10"},
        Refused{"open_text", "[\"abc", "line 1, column 6"},
        Refused{"nan", "[NaN]", "line 1, column 2"},
        Refused{"leading_zero", "[01]", "line 1, column 2", "number"},
        Refused{"too_large", "[1, 2E552]", "line 1, column 5", "number"},
        Refused{"control_character", "[\"a\tb\"]", "line 1, column 4"},
        Refused{"lone_low_surrogate", "[\"\\ude00\"]", "line 1, column 2", "string"},
        Refused{"overlong_utf8", "[\"\xc0\xaf\"]", "line 1, column 3", "UTF-8"},
        Refused{"cut_utf8", "[\"\xe2\x82\"]", "line 1, column 3", "UTF-8"},
        Refused{"not_utf8_outside_texts", "[1\xff]", "line 1, column 3"},
        // The reader reads on demand: what it is never asked for must still be checked.
        Refused{"missing_comma", "[1 2]", "line 1, column 4"},
        Refused{"missing_colon", "{\"a\" 1}", "line 1, column 6"},
        Refused{"comma_closing_an_object", "{\"a\": 1,}", "line 1, column 9"},
        Refused{"one_bracket_too_many", "[1]]", "line 1, column 4", "expected end of input"},
        Refused{"misspelt_literal", "[tru]", "line 1, column 2", "expected a value"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zt
