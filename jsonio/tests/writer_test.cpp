#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "jsonio/jsonio.hpp"
#include "jsonio/utf8.hpp"
#include "jsonio/writer.hpp"

namespace {

TEST(Writer, PrettyLayoutIsByteExact) {
    jsonio::Writer w(jsonio::Style::Pretty);
    w.begin_object();
    w.key("setups");
    w.begin_object();
    w.key("Desk");
    w.begin_array();
    w.number(-2.5f);
    w.begin_array();
    w.end_array();
    w.begin_object();
    w.end_object();
    w.end_array();
    w.end_object();
    w.key("n");
    w.null();
    w.end_object();
    EXPECT_EQ(w.text(),
              "{\n"
              "  \"setups\": {\n"
              "    \"Desk\": [\n"
              "      -2.5,\n"
              "      [],\n"
              "      {}\n"
              "    ]\n"
              "  },\n"
              "  \"n\": null\n"
              "}");
}

TEST(Writer, CompactHasNoWhitespace) {
    jsonio::Writer w;
    w.begin_object();
    w.key("AddDisplay");
    w.begin_array();
    w.number(1920.0f);
    w.number(1080.0f);
    w.end_array();
    w.key("b");
    w.boolean(true);
    w.key("i");
    w.integer(-2147483648LL);
    w.key("u");
    w.unsigned_integer(4294967295ULL);
    w.end_object();
    EXPECT_EQ(w.text(), R"({"AddDisplay":[1920.0,1080.0],"b":true,"i":-2147483648,"u":4294967295})");
}

TEST(Writer, TopLevelEmptyContainersAndScalars) {
    jsonio::Writer a(jsonio::Style::Pretty);
    a.begin_object();
    a.end_object();
    EXPECT_EQ(a.text(), "{}");
    jsonio::Writer b(jsonio::Style::Pretty);
    b.string("Pong");
    EXPECT_EQ(b.text(), "\"Pong\"");
}

TEST(Writer, StringEscapes) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"/", R"("/")"},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
    };
    for (const auto& c : cases) {
        jsonio::Writer w;
        w.string(c.in);
        EXPECT_EQ(w.text(), c.out);
        // An independent reader gets the same text back.
        EXPECT_EQ(nlohmann::json::parse(w.text()).get<std::string>(), c.in);
    }
}

TEST(Writer, StringsThatAreNotUtf8AreRefusedAndNeverWritten) {
    const struct {
        std::string value;
        const char* fault;  // nullptr: valid
        std::string written;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC", nullptr, "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"caf\xE9s", "invalid utf-8 sequence of 1 bytes from index 3 in a string", "\"caf\xEF\xBF\xBDs\""},
        {"\xC3", "incomplete utf-8 byte sequence from index 0 in a string", "\"\xEF\xBF\xBD\""},
        {"a\xE2\x82(\"", "invalid utf-8 sequence of 2 bytes from index 1 in a string",
         "\"a\xEF\xBF\xBD(\\\"\""},
    };
    for (const auto& c : cases) {
        for (bool as_key : {false, true}) {
            jsonio::Writer w;
            w.begin_object();
            w.key(as_key ? c.value : "k");
            w.string(as_key ? "v" : c.value);
            w.end_object();
            if (c.fault)
                EXPECT_EQ(w.fault(), std::optional<std::string>(c.fault)) << c.value;
            else
                EXPECT_EQ(w.fault(), std::nullopt) << c.value;
            EXPECT_EQ(jsonio::utf8_error(w.text()), std::nullopt) << c.value;
            const std::string expected = as_key ? "{" + c.written + ":\"v\"}" : "{\"k\":" + c.written + "}";
            EXPECT_EQ(w.text(), expected) << c.value;
        }
    }
    // The first fault is the one kept.
    jsonio::Writer w;
    w.begin_array();
    w.string("\xFF");
    w.string("ok\x80");
    w.end_array();
    EXPECT_EQ(w.fault(),
              std::optional<std::string>("invalid utf-8 sequence of 1 bytes from index 0 in a string"));
}

TEST(Writer, ACheckedTextRefusesAValueWithABadStringAndAPlainOneRepairsIt) {
    const std::vector<std::string> names{"fine", "bad\xFE"};
    auto checked = jsonio::to_json_checked(names);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "invalid utf-8 sequence of 1 bytes from index 3 in a string");
    EXPECT_EQ(jsonio::to_json(names), "[\"fine\",\"bad\xEF\xBF\xBD\"]");
    EXPECT_EQ(jsonio::to_json_checked(std::vector<std::string>{"fine"}).value(), "[\"fine\"]");
}

}  // namespace
