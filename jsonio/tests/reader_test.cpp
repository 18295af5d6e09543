#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "jsonio/jsonio.hpp"

namespace {

// Any JSON value, read only to exercise the reader's syntax rules.
struct Skip {};

}  // namespace

template <>
struct jsonio::Codec<Skip> {
    static void read(Reader& r, Skip&) { r.skip_value(); }
};

namespace {

std::string fault(std::string_view text) {
    auto r = jsonio::from_json<Skip>(text);
    return r ? std::string("ok") : r.error().text();
}

TEST(Reader, SyntaxFaultsWithPositions) {
    struct Case {
        std::string_view text;
        std::string_view fault;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"1e+", "EOF while parsing a value at line 1 column 3"},
        {"x", "expected value at line 1 column 1"},
        {"\"a\\qb\"", "invalid escape at line 1 column 4"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"{}\n{}", "trailing characters at line 2 column 1"},
        {"[\n  1,\n  2\n] x", "trailing characters at line 4 column 3"},
        {"\"Ping\"\n", "ok"},
        {" \t\r\n{\"a\":[1,-2.5e-3,\"x\",true,false,null,{}]} \n", "ok"},
        {"\"\\ud83d\\ude00\"", "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(fault(c.text), c.fault) << c.text;
}

TEST(Reader, Utf8IsChecked) {
    struct Case {
        std::string text;
        std::string_view fault;
    };
    const Case cases[] = {
        {"\"caf\xc3\xa9\"", "ok"},
        {"\"\xf4\x8f\xbf\xbf\"", "ok"},                                             // U+10FFFF
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},              // never valid
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 2"},          // overlong
        {"\"\xe0\x80\xaf\"", "invalid unicode code point at line 1 column 2"},      // overlong
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 2"},      // surrogate
        {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},  // > U+10FFFF
        {"\"\xc3(\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},
        {"\"a\\n\xc3\"", "invalid unicode code point at line 1 column 5"},  // after an escape
        {"\xc3\xa9", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(fault(c.text), c.fault);
}

TEST(Reader, NestingLimit) {
    auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<std::size_t>(depth), open) +
               std::string(static_cast<std::size_t>(depth), close);
    };
    EXPECT_EQ(fault(nested(127, '[', ']')), "ok");
    EXPECT_EQ(fault(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
    std::string objects;
    for (int i = 0; i < 127; ++i) objects += "{\"a\":";
    EXPECT_EQ(fault(objects + "1" + std::string(127, '}')), "ok");
    EXPECT_EQ(fault(objects + "{}" + std::string(127, '}')), "recursion limit exceeded at line 1 column 636");
    // Far deeper input ends in the same fault, not in a stack overflow.
    EXPECT_EQ(fault(nested(100000, '[', ']')), "recursion limit exceeded at line 1 column 128");
}

TEST(Reader, IntegerRanges) {
    EXPECT_EQ(*jsonio::from_json<std::uint32_t>("4294967295"), 4294967295U);
    EXPECT_EQ(*jsonio::from_json<std::int32_t>("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(jsonio::from_json<std::uint32_t>("4294967296").error().text(),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    EXPECT_EQ(jsonio::from_json<std::uint32_t>("-1").error().text(),
              "invalid value: integer `-1`, expected u32 at line 1 column 2");
    EXPECT_EQ(jsonio::from_json<std::int32_t>("2147483648").error().text(),
              "invalid value: integer `2147483648`, expected i32 at line 1 column 10");
    EXPECT_EQ(jsonio::from_json<std::uint16_t>("65536").error().text(),
              "invalid value: integer `65536`, expected u16 at line 1 column 5");
    EXPECT_EQ(jsonio::from_json<std::uint32_t>("2.0").error().text(),
              "invalid type: floating point `2.0`, expected u32 at line 1 column 3");
    EXPECT_EQ(jsonio::from_json<std::int32_t>("1e3").error().text(),
              "invalid type: floating point `1000.0`, expected i32 at line 1 column 3");
    EXPECT_EQ(jsonio::from_json<std::int32_t>("-0").error().text(),
              "invalid type: floating point `-0.0`, expected i32 at line 1 column 2");
    EXPECT_EQ(jsonio::from_json<std::uint64_t>("18446744073709551616").error().text(),
              "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 20");
}

TEST(Reader, WrongKindsAreNamed) {
    struct Case {
        std::string_view text;
        std::string_view fault;
    };
    const Case cases[] = {
        {"null", "invalid type: null, expected f64 at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected f64 at line 1 column 4"},
        {"\"a\\\"b\"", "invalid type: string \"a\\\"b\", expected f64 at line 1 column 6"},
        {"[1]", "invalid type: sequence, expected f64 at line 1 column 0"},
        {" {}", "invalid type: map, expected f64 at line 1 column 1"},
        {"]", "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonio::from_json<double>(c.text).error().text(), c.fault);
    EXPECT_EQ(jsonio::from_json<bool>("1").error().text(),
              "invalid type: integer `1`, expected a boolean at line 1 column 1");
    EXPECT_EQ(jsonio::from_json<std::string>("-5").error().text(),
              "invalid type: integer `-5`, expected a string at line 1 column 2");
}

TEST(Reader, ContainersOfPlainValues) {
    using Pair = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(*jsonio::from_json<Pair>("[-1, 0]"), Pair(-1, 0));
    EXPECT_EQ(jsonio::from_json<Pair>("[2.0, 3]").error().text(),
              "invalid type: floating point `2.0`, expected i32 at line 1 column 4");
    EXPECT_EQ(jsonio::from_json<Pair>("[1]").error().text(),
              "invalid length 1, expected a tuple of size 2 at line 1 column 3");
    EXPECT_EQ(jsonio::from_json<Pair>("[1,2,3]").error().text(), "trailing characters at line 1 column 6");
    EXPECT_EQ(jsonio::from_json<Pair>("{}").error().text(),
              "invalid type: map, expected a tuple of size 2 at line 1 column 0");
    EXPECT_EQ(jsonio::from_json<std::vector<int>>("null").error().text(),
              "invalid type: null, expected a sequence at line 1 column 4");
    using Map = std::map<std::string, int>;
    auto m = jsonio::from_json<Map>(R"({"a":1,"b":2,"a":3})");
    ASSERT_TRUE(m);
    EXPECT_EQ(*m, (Map{{"a", 3}, {"b", 2}}));  // the later of two equal keys
    EXPECT_EQ(jsonio::from_json<Map>("[]").error().text(),
              "invalid type: sequence, expected a map at line 1 column 0");
    EXPECT_EQ(*jsonio::from_json<std::optional<int>>("null"), std::nullopt);
    EXPECT_EQ(jsonio::to_text(std::optional<std::string>("q\"")), "Some(\"q\\\"\")");
    EXPECT_EQ(jsonio::to_text(Map{{"a", 1}}), "{\"a\": 1}");
    EXPECT_EQ(jsonio::to_text(Pair(1, 3)), "(1, 3)");
}

TEST(TextForm, StringEscapes) {
    struct Case {
        std::string_view value;
        std::string_view text;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"\t\r\n", "\"\\t\\r\\n\""},
        {std::string_view("\0", 1), "\"\\0\""},
        {"\x1b\x7f", "\"\\u{1b}\\u{7f}\""},
        {"a\xc2\x85"
         "b",
         "\"a\\u{85}b\""},  // U+0085, a control character
        {"\xc2\x80\xc2\x9f", "\"\\u{80}\\u{9f}\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  // printable non-ASCII stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(jsonio::to_text(std::string(c.value)), c.text) << c.value;
}

TEST(Reader, KeysAreDecodedBeforeMatching) {
    using Map = std::map<std::string, int>;
    auto m = jsonio::from_json<Map>(R"({"\u0061\n":1})");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->begin()->first, "a\n");
}

}  // namespace
