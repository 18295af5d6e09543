#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json_stream.hpp"

namespace {

using base::json::SplitError;
using base::json::TextSplitter;

// What came out: each text as is, each error as "!Kind".
std::vector<std::string> drain(TextSplitter& splitter) {
    std::vector<std::string> out;
    while (auto item = splitter.next()) {
        if (*item) {
            out.push_back(**item);
        } else {
            switch (item->error().kind) {
                case SplitError::Kind::Garbage: out.push_back("!Garbage"); break;
                case SplitError::Kind::Mismatched: out.push_back("!Mismatched"); break;
                case SplitError::Kind::TooLong: out.push_back("!TooLong"); break;
            }
            EXPECT_FALSE(item->error().message.empty());
        }
    }
    return out;
}

std::vector<std::string> split_whole(std::string_view bytes, std::size_t max = TextSplitter::kDefaultMaxText) {
    TextSplitter splitter(max);
    splitter.feed(bytes);
    return drain(splitter);
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"two objects at once", R"({"a":1}{"b":2})", {R"({"a":1})", R"({"b":2})"}},
        {"whitespace between and after", " \t{\"a\":1}\r\n \"Exit\"\n", {R"({"a":1})", R"("Exit")"}},
        {"top-level strings back to back", R"("Ping""Exit")", {R"("Ping")", R"("Exit")"}},
        {"braces inside strings", R"({"ShowPopup":"}{ [ ]"}"Pong")", {R"({"ShowPopup":"}{ [ ]"})", R"("Pong")"}},
        {"escaped quotes", R"({"t":"a\"}b\""}{"u":"\\"})", {R"({"t":"a\"}b\""})", R"({"u":"\\"})"}},
        {"escaped quote in a top-level string", R"("say \"hi\"" "x")", {R"("say \"hi\"")", R"("x")"}},
        {"nested", R"({"a":[{"b":[1,[2]]},{}]}[[]])", {R"({"a":[{"b":[1,[2]]},{}]})", "[[]]"}},
        {"literals and numbers", "true null false -1.5e3 7 ", {"true", "null", "false", "-1.5e3", "7"}},
        {"literal followed by a text", R"(null{"a":1})", {"null", R"({"a":1})"}},
        {"garbage before a text", R"(xyz{"a":1})", {"!Garbage", R"({"a":1})"}},
        {"stray closer", R"(}],{"a":1})", {"!Garbage", R"({"a":1})"}},
        {"garbage that looks like a literal", R"(nope "Exit")", {"!Garbage", R"("Exit")"}},
        {"literal cut short", R"(tru "Exit")", {"!Garbage", R"("Exit")"}},
        {"mismatched closer", R"({"a":[1}]"Exit")", {"!Mismatched", R"("Exit")"}},
        {"non-ASCII garbage", "\xff\xfe\x01{}", {"!Garbage", "{}"}},
    };
    return table;
}

TEST(TextSplitter, SplitsTextsArrivingTogether) {
    for (const auto& c : cases()) EXPECT_EQ(split_whole(c.bytes), c.expected) << c.name;
}

TEST(TextSplitter, JoinsTextsSplitAtAnyByte) {
    for (const auto& c : cases()) {
        // Garbage is reported once per run however it is cut, so every cut gives the same result.
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            TextSplitter splitter;
            splitter.feed(std::string_view(c.bytes).substr(0, cut));
            auto out = drain(splitter);
            splitter.feed(std::string_view(c.bytes).substr(cut));
            auto rest = drain(splitter);
            out.insert(out.end(), rest.begin(), rest.end());
            EXPECT_EQ(out, c.expected) << c.name << ", cut at " << cut;
        }
    }
}

TEST(TextSplitter, JoinsTextsFedByteByByte) {
    for (const auto& c : cases()) {
        TextSplitter splitter;
        std::vector<std::string> out;
        for (char byte : c.bytes) {
            splitter.feed(std::string_view(&byte, 1));
            auto got = drain(splitter);
            out.insert(out.end(), got.begin(), got.end());
        }
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(TextSplitter, HoldsAnIncompleteTextUntilItEnds) {
    TextSplitter splitter;
    splitter.feed(R"({"ShowPopup":"half)");
    EXPECT_FALSE(splitter.next().has_value());
    EXPECT_EQ(splitter.buffered(), 18u);
    splitter.feed(R"( way"} )");
    EXPECT_EQ(drain(splitter), std::vector<std::string>{R"({"ShowPopup":"half way"})"});
    EXPECT_EQ(splitter.buffered(), 0u);
}

TEST(TextSplitter, DropsATextOverTheBoundAndKeepsTheNextOne) {
    // The long text holds brackets and quotes that must not be taken for new texts.
    std::string long_text = R"({"x":")" + std::string(100, '{') + R"(","y":[)" + std::string(50, '1') + "]}";
    std::string stream = long_text + R"({"ok":1})";
    EXPECT_EQ(split_whole(stream, 64), (std::vector<std::string>{"!TooLong", R"({"ok":1})"}));

    // Arriving in small pieces, it never holds more than the bound plus a piece.
    TextSplitter splitter(64);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < stream.size(); at += 7) {
        splitter.feed(std::string_view(stream).substr(at, 7));
        auto got = drain(splitter);
        out.insert(out.end(), got.begin(), got.end());
        EXPECT_LE(splitter.buffered(), 64u + 7u);
    }
    EXPECT_EQ(out, (std::vector<std::string>{"!TooLong", R"({"ok":1})"}));

    // A text of exactly the bound passes; one byte more does not.
    EXPECT_EQ(split_whole(R"("12345678")", 10), std::vector<std::string>{R"("12345678")"});
    EXPECT_EQ(split_whole(R"("123456789")", 10), std::vector<std::string>{"!TooLong"});
}

TEST(TextSplitter, ResetForgetsAHalfText) {
    TextSplitter splitter;
    splitter.feed(R"({"a":"})");
    EXPECT_FALSE(splitter.next().has_value());
    splitter.reset();
    splitter.feed(R"("Exit")");
    EXPECT_EQ(drain(splitter), std::vector<std::string>{R"("Exit")"});
}

}  // namespace

namespace {

TEST(TextSplitter, ByteSoupNeverWedgesOrGrowsPastTheBound) {
    // Random bytes, weighted towards the structural ones, in random pieces.
    std::uint32_t seed = 12345;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const std::string alphabet = "{}[]\"\\:, \nax1tfn-";
    constexpr std::size_t kMax = 256;
    base::json::TextSplitter splitter(kMax);
    std::size_t items = 0;
    for (int piece = 0; piece < 2000; ++piece) {
        std::string bytes;
        for (std::uint32_t i = 0, n = random() % 64; i < n; ++i)
            bytes.push_back(random() % 8 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()]);
        splitter.feed(bytes);
        while (auto item = splitter.next()) {
            ++items;
            if (*item) {
                EXPECT_LE((*item)->size(), kMax);
            }
        }
        EXPECT_LE(splitter.buffered(), kMax + 64);
    }
    EXPECT_GT(items, 0u);
    // However it was left, a reset brings it back to a clean start.
    splitter.reset();
    splitter.feed(R"({"Activate":{"id":"a]"}} "Exit")");
    std::vector<std::string> out;
    while (auto item = splitter.next()) out.push_back(item->value());
    EXPECT_EQ(out, (std::vector<std::string>{R"({"Activate":{"id":"a]"}})", R"("Exit")"}));
}

}  // namespace
