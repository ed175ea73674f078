// The scene files' JSON document: what it keeps of a text and how, and the line and
// column it gives for what the reader refuses. Faults the loader turns into its own
// messages are in load_errors_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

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

TEST(JsonDoc, DeepNestingIsReadWithoutRecursion) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  JsonDoc doc(deep);
  EXPECT_TRUE(doc.root().is_array());
}

struct Refused {
  const char* name;
  std::string text;
  std::string place;  // the start of what(): where the fault is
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
    EXPECT_EQ(what.rfind("malformed JSON at " + c.place + ": ", 0), 0u) << what;
    EXPECT_NE(what.find(c.why), std::string::npos) << what;
    EXPECT_EQ(what.find("json.exception"), std::string::npos) << "the library's own tag stays out: " << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JsonDocRefuses,
    ::testing::Values(
        Refused{"empty", "", "line 1, column 1", "unexpected end of input"},
        Refused{"spaces_only", "  \n  ", "line 2, column 3"},
        Refused{"place_on_a_later_line", "{\n  \"a\": 1,\n  \"b\" 2\n}", "line 3, column 7"},
        Refused{"trailing_comma", "[1, 2,]", "line 1, column 7"},
        Refused{"text_after", "{} x", "line 1, column 4", "expected end of input"},
        Refused{"two_documents", "[][]", "line 1, column 3"},
        Refused{"cut_short", "{\"a\": [1,", "line 1, column 10"},
        Refused{"open_text", "[\"abc", "line 1, column 6"},
        Refused{"nan", "[NaN]", "line 1, column 2"},
        Refused{"leading_zero", "[01]", "line 1, column 3"},
        Refused{"too_large", "[1, 2E552]", "line 1, column 9", "number overflow"},
        Refused{"control_character", "[\"a\tb\"]", "line 1, column 4"},
        Refused{"lone_low_surrogate", "[\"\\ude00\"]", "line 1, column 8", "surrogate"},
        Refused{"overlong_utf8", "[\"\xc0\xaf\"]", "line 1, column 3", "UTF-8"},
        Refused{"cut_utf8", "[\"\xe2\x82\"]", "line 1, column 5", "UTF-8"},
        Refused{"not_utf8_outside_texts", "[1\xff]", "line 1, column 3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The document reads with RapidJSON and leaves to nlohmann what RapidJSON refuses or
// would read otherwise; the two must agree on every text, accepted or refused.
::testing::AssertionResult SameAsNlohmann(const JsonValue& v, const nlohmann::json& j) {
  using K = JsonValue::Kind;
  auto fail = [&] { return ::testing::AssertionFailure() << "differs at " << j.dump().substr(0, 80); };
  switch (j.type()) {
    case nlohmann::json::value_t::null: return v.is_null() ? ::testing::AssertionSuccess() : fail();
    case nlohmann::json::value_t::boolean: return v.is_bool() && v.as_bool() == j.get<bool>() ? ::testing::AssertionSuccess() : fail();
    case nlohmann::json::value_t::number_integer:
      return v.kind() == K::kInt && v.as_int64() == j.get<int64_t>() ? ::testing::AssertionSuccess() : fail();
    case nlohmann::json::value_t::number_unsigned:
      return v.kind() == K::kUnsigned && v.as_uint64() == j.get<uint64_t>() ? ::testing::AssertionSuccess() : fail();
    case nlohmann::json::value_t::number_float: {
      double a = v.as_double(), b = j.get<double>();
      bool same = v.is_float() && std::memcmp(&a, &b, sizeof a) == 0;  // to the bit, sign of zero included
      return same ? ::testing::AssertionSuccess() : fail();
    }
    case nlohmann::json::value_t::string: return v.text() == j.get_ref<const std::string&>() ? ::testing::AssertionSuccess() : fail();
    case nlohmann::json::value_t::array:
      if (!v.is_array() || v.size() != j.size()) return fail();
      for (size_t i = 0; i < v.size(); ++i)
        if (auto r = SameAsNlohmann(v[i], j[i]); !r) return r;
      return ::testing::AssertionSuccess();
    case nlohmann::json::value_t::object: {
      if (!v.is_object() || v.size() != j.size()) return fail();
      for (const JsonMember& m : v.members()) {
        auto it = j.find(std::string(m.key));
        if (it == j.end()) return fail();
        if (auto r = SameAsNlohmann(m.value, *it); !r) return r;
      }
      return ::testing::AssertionSuccess();
    }
    default: return fail();
  }
}

::testing::AssertionResult ReadsAsNlohmann(const std::string& text) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  try {
    JsonDoc doc(text);
    if (j.is_discarded()) return ::testing::AssertionFailure() << "accepted what nlohmann refuses";
    return SameAsNlohmann(doc.root(), j);
  } catch (const JsonError& e) {
    if (!j.is_discarded()) return ::testing::AssertionFailure() << "refused what nlohmann reads: " << e.what();
    return ::testing::AssertionSuccess();
  }
}

TEST(JsonDoc, ReadsEveryTextAsNlohmannDoes) {
  const char* texts[] = {
      "[0, -0, -0.0, 0e0, -0e-0, 1E+2, 1e-0, 0.1e1, 2.5e-1]",
      "[1.7976931348623157e308, 4.9e-324, 2.2250738585072011e-308, 2.2250738585072014e-308, 0.30000000000000004]",
      "[9007199254740993, 123456789012345678901234567890, 1.00000000000000011102230246251565404236316680908203125]",
      "[2147483647, 2147483648, -2147483648, -2147483649, 4294967295, 4294967296, 9223372036854775807]",
      "[9223372036854775808, -9223372036854775808, -9223372036854775809, 18446744073709551615, 18446744073709551616]",
      "[1e309, -1e309, 1e-400, 123.456e-789, 0.0000000000000000000000000000001]",
      R"(["\u00e9", "\uD83D\uDE00", "\u0000", "\/", "a\u001fb", "\uFFFF", "\uD7FF", "\uE000"])",
      R"(["\ud83d"])", R"(["\ude00"])", R"(["\uDBFF\uDFFF"])", R"(["\ud83d\u0041"])", R"(["\uDC00\uD800"])",
      "[\"\xc3\xa9\xef\xbf\xbf\xf0\x9f\x98\x80\"]", "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]", "[\"\xe0\x80\xaf\"]",
      "[\"\xc3\"]", "[\"\x80\"]", "[\"\xf8\x88\x80\x80\x80\"]",
      "{\"a\": 1, \"a\": {\"b\": [1, {\"a\": 2}]}, \"\": null}",
      "[true, false, null, tru, nul]", " \t\n\r[ ] \t\n\r", "[\f1]", "[1]\v", "[\"\x7f\"]", "[-]", "[1.]", "[.5]", "[+1]",
      "[1e]", "[01.5]", "[-01]", "{\"a\":}", "{,}", "[,1]", "{\"a\" 1}", "{1: 2}", "[\"\\x\"]", "[\"\\u12\"]",
  };
  for (const char* t : texts) EXPECT_TRUE(ReadsAsNlohmann(t)) << t;
  for (std::string t : {std::string("[1]\0", 4), std::string("[\"a\0b\"]", 7), std::string("\0[1]", 4)})
    EXPECT_TRUE(ReadsAsNlohmann(t)) << "with a NUL byte: " << t;
}

TEST(JsonDoc, ReadsTheGameFilesAndTheirMutationsAsNlohmannDoes) {
  namespace fs = std::filesystem;
  std::mt19937 rng(15);
  const std::string bytes = std::string("{}[]\",:.-+eE0159 \n\\/u\xc3\xa9\xff") + '\0' + "tfn";
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(std::string(ZT_SOURCE_DIR) + "/assets")) {
    if (e.path().extension() != ".json") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    ++files;
    ASSERT_TRUE(ReadsAsNlohmann(text)) << e.path();
    for (int m = 0; m < 40; ++m) {
      std::string t = text;
      size_t at = rng() % t.size();
      switch (rng() % 3) {
        case 0: t[at] = bytes[rng() % bytes.size()]; break;
        case 1: t.insert(at, 1, bytes[rng() % bytes.size()]); break;
        default: t.erase(at, 1 + rng() % 8); break;
      }
      ASSERT_TRUE(ReadsAsNlohmann(t)) << e.path() << ", change " << m << " at byte " << at;
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace zt
