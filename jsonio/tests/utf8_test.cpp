#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "jsonio/jsonio.hpp"
#include "jsonio/utf8.hpp"

namespace {

using jsonio::is_utf8;
using jsonio::utf8_cut_at_end;
using jsonio::utf8_error;
using jsonio::valid_utf8;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(Utf8, WholeTextCheckTellsWhereItFails) {
    EXPECT_EQ(jsonio::utf8_error("{\"a\":\"caf\xc3\xa9\"}"), std::nullopt);
    EXPECT_EQ(jsonio::utf8_error("ab\xff"), "invalid utf-8 sequence of 1 bytes from index 2");
    EXPECT_EQ(jsonio::utf8_error("a\xe2\x82(x"), "invalid utf-8 sequence of 2 bytes from index 1");
    EXPECT_EQ(jsonio::utf8_error("a\xe2\x82"), "incomplete utf-8 byte sequence from index 1");
    EXPECT_EQ(jsonio::utf8_error("\xed\xa0\x80"), "invalid utf-8 sequence of 1 bytes from index 0");
}

TEST(Utf8, RepairKeepsValidTextAndReplacesEachBadSequenceOnce) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},  // one cut sequence
        {"\xF0\x9F\x98x", "\xEF\xBF\xBDx"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong: both bytes bad
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {"a\x80\x80"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(jsonio::valid_utf8(in), out) << in;
        EXPECT_EQ(jsonio::utf8_error(jsonio::valid_utf8(in)), std::nullopt) << in;
    }
}

// What every UTF-8 check says of one text, and what the JSON reader says of it as a string.
TEST(Utf8, EveryCheckAgreesOnEachKindOfSequence) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> error;  // none: valid
        std::string repaired;
        std::size_t cut_at_end;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt, "", 0},
        {"ASCII longer than a word", "sixteen bytes ok", std::nullopt, "sixteen bytes ok", 0},
        {"each length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt,
         "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0},
        {"the lowest of each length", std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10),
         std::nullopt, std::string("\x00\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", 10), 0},
        {"the highest of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", std::nullopt,
         "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", 0},
        {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", std::nullopt, "\xED\x9F\xBF\xEE\x80\x80", 0},
        {"a byte that never starts one", "ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2",
         "ab" + kFffd, 0},
        {"a lone continuation byte",
         "a\x80\x80"
         "b",
         "invalid utf-8 sequence of 1 bytes from index 1", "a" + kFffd + kFffd + "b", 0},
        {"overlong in two bytes", "\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0", kFffd + kFffd,
         0},
        {"overlong in three bytes", "\xE0\x80\xAF", "invalid utf-8 sequence of 1 bytes from index 0",
         kFffd + kFffd + kFffd, 0},
        {"overlong in four bytes", "\xF0\x8F\xBF\xBF", "invalid utf-8 sequence of 1 bytes from index 0",
         kFffd + kFffd + kFffd + kFffd, 0},
        {"a surrogate", "\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0",
         kFffd + kFffd + kFffd, 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0",
         kFffd + kFffd + kFffd + kFffd, 0},
        {"a lead past F4", "\xF5\x80\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0",
         kFffd + kFffd + kFffd + kFffd, 0},
        {"a sequence broken after two bytes", "a\xE2\x82(x", "invalid utf-8 sequence of 2 bytes from index 1",
         "a" + kFffd + "(x", 0},
        {"a sequence broken after three bytes", "\xF0\x9F\x98x",
         "invalid utf-8 sequence of 3 bytes from index 0", kFffd + "x", 0},
        {"cut after one byte of two", "h\xC3", "incomplete utf-8 byte sequence from index 1", "h" + kFffd, 1},
        {"cut after two bytes of three", "a\xE2\x82", "incomplete utf-8 byte sequence from index 1",
         "a" + kFffd, 2},
        {"cut after three bytes of four", "\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0",
         kFffd, 3},
        {"cut after a second byte out of range", "\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0",
         kFffd + kFffd, 0},
        {"a bad byte after ASCII that fills a word", "12345678\xFF",
         "invalid utf-8 sequence of 1 bytes from index 8", "12345678" + kFffd, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_utf8(c.bytes), !c.error.has_value());
        EXPECT_EQ(utf8_error(c.bytes), c.error);
        EXPECT_EQ(valid_utf8(c.bytes), c.repaired);
        EXPECT_TRUE(is_utf8(valid_utf8(c.bytes)));
        EXPECT_EQ(utf8_cut_at_end(c.bytes), c.cut_at_end);
        // As a JSON string (the NUL, a control character, is no string's).
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(jsonio::from_json<std::string>("\"" + c.bytes + "\"").has_value(),
                      !c.error.has_value());
        }
    }
}

// Strict UTF-8 by its definition: the code point a well-formed sequence spells, in the range its
// length may spell and outside the surrogates.
bool well_formed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t extra = lead < 0x80           ? 0
                                  : (lead >> 5) == 0x6  ? 1
                                  : (lead >> 4) == 0xE  ? 2
                                  : (lead >> 3) == 0x1E ? 3
                                                        : 4;
        if (extra == 4 || bytes.size() - i <= extra) return false;
        std::uint32_t cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        const std::uint32_t lowest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < lowest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Every sequence of one or two bytes, and longer ones over every lead and second byte with the
// bytes after them at the edges of their ranges; at the start of a text, across the end of an
// eight-byte word and after a whole word of ASCII.
TEST(Utf8, TheCheckAgreesWithTheDefinitionOnEverySequence) {
    constexpr unsigned kEdges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    std::size_t disagreements = 0;
    auto check = [&](const std::string& bytes) {
        for (std::size_t ascii : {0u, 7u, 9u}) {
            const std::string text = std::string(ascii, 'a') + bytes + "z";
            const bool expected = well_formed(text);
            if (is_utf8(text) != expected || utf8_error(text).has_value() == expected) {
                if (++disagreements <= 5) ADD_FAILURE() << "disagree on " << testing::PrintToString(text);
            }
        }
    };
    std::string bytes;
    for (unsigned a = 0; a < 256; ++a) {
        bytes.assign(1, static_cast<char>(a));
        check(bytes);
        for (unsigned b = 0; b < 256; ++b) {
            bytes.assign({static_cast<char>(a), static_cast<char>(b)});
            check(bytes);
            if (a < 0xC0) continue;  // a third byte changes nothing after a byte that leads none
            for (unsigned c : kEdges) {
                bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                check(bytes);
                if (a >= 0xF0 && a <= 0xF4)
                    for (unsigned d : kEdges)
                        check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                               static_cast<char>(d)});
            }
        }
    }
    EXPECT_EQ(disagreements, 0u);
}

}  // namespace
