#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_stream.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Bytes of the heap in use, where the C library counts them (glibc); else 0, and only the
// splitter's own counts are checked.
std::size_t heap_in_use() {
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;  // in the arenas and in blocks of their own
#else
    return 0;
#endif
}

using base::json::SplitError;
using base::json::TextSplitter;

std::string kind_name(SplitError::Kind kind) {
    switch (kind) {
        case SplitError::Kind::Garbage: return "!Garbage";
        case SplitError::Kind::Invalid: return "!Invalid";
        case SplitError::Kind::TooLong: return "!TooLong";
        case SplitError::Kind::Stale: return "!Stale";
    }
    return "!?";
}

// What came out: each text as is, each error as "!Kind" followed, when `with_bytes`, by
// ":" and the dropped bytes.
std::vector<std::string> drain(TextSplitter& splitter, bool with_bytes = true) {
    std::vector<std::string> out;
    while (auto item = splitter.next()) {
        if (*item) {
            out.push_back(**item);
        } else {
            const SplitError& error = item->error();
            EXPECT_FALSE(error.message.empty());
            EXPECT_EQ(error.bytes.empty(), error.kind == SplitError::Kind::TooLong) << error.message;
            out.push_back(kind_name(error.kind) +
                          (with_bytes && !error.bytes.empty() ? ":" + error.bytes : ""));
        }
    }
    return out;
}

void append(std::vector<std::string>& out, const std::vector<std::string>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// The bytes as one read, after which nothing more was waiting.
std::vector<std::string> split_whole(std::string_view bytes, std::size_t max = TextSplitter::kDefaultMaxText,
                                     bool with_bytes = true) {
    TextSplitter splitter(max);
    splitter.feed(bytes);
    auto out = drain(splitter, with_bytes);
    splitter.end_of_data();
    append(out, drain(splitter, with_bytes));
    return out;
}

// The bytes in reads of `piece` bytes each, more waiting after each but the last.
std::vector<std::string> split_in_pieces(std::string_view bytes, std::size_t piece,
                                         std::size_t max = TextSplitter::kDefaultMaxText) {
    TextSplitter splitter(max);
    std::vector<std::string> out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        splitter.feed(bytes.substr(at, piece));
        append(out, drain(splitter, false));
        EXPECT_LE(splitter.buffered(), max + piece);
    }
    splitter.end_of_data();
    append(out, drain(splitter, false));
    return out;
}

// The same without the dropped bytes, which depend on where the reads were cut.
std::vector<std::string> without_bytes(std::vector<std::string> items) {
    for (auto& item : items)
        if (item.rfind('!', 0) == 0) item = item.substr(0, item.find(':'));
    return items;
}

std::string repeat(std::string_view part, std::size_t times) {
    const std::size_t total = part.size() * times;
    std::string out;
    out.reserve(total);
    if (times > 0) out = part;
    while (out.size() * 2 <= total) out.append(out);
    out.append(out, 0, total - out.size());
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // Texts, however they are packed.
        {"two objects at once", R"({"a":1}{"b":2})", {R"({"a":1})", R"({"b":2})"}},
        {"whitespace between and after",
         " \t{\"a\" : [ 1 , 2 ] }\r\n \"Exit\"\n",
         {R"({"a" : [ 1 , 2 ] })", R"("Exit")"}},
        {"top-level strings back to back", R"("Ping""Exit")", {R"("Ping")", R"("Exit")"}},
        {"braces inside strings",
         R"({"ShowPopup":"}{ [ ]"}"Pong")",
         {R"({"ShowPopup":"}{ [ ]"})", R"("Pong")"}},
        {"escaped quotes", R"({"t":"a\"}b\""}{"u":"\\"})", {R"({"t":"a\"}b\""})", R"({"u":"\\"})"}},
        {"escaped quote in a top-level string", R"("say \"hi\"" "x")", {R"("say \"hi\"")", R"("x")"}},
        {"every escape",
         R"("\" \\ \/ \b \f \n \r \t \u00e9 \uD83D\uDE00")",
         {R"("\" \\ \/ \b \f \n \r \t \u00e9 \uD83D\uDE00")"}},
        {"UTF-8 of every length",
         "\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
         {"\"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""}},
        {"nested", R"({"a":[{"b":[1,[2]]},{}]}[[]])", {R"({"a":[{"b":[1,[2]]},{}]})", "[[]]"}},
        {"literals and numbers",
         "true null false -1.5e3 0 -0.5E+3 7",
         {"true", "null", "false", "-1.5e3", "0", "-0.5E+3", "7"}},
        {"a literal ends at its last letter",
         R"(null{"a":1}truefalse)",
         {"null", R"({"a":1})", "true", "false"}},
        {"a number ends where it cannot go on", R"(12"Ping"3.5[])", {"12", R"("Ping")", "3.5", "[]"}},
        {"127 levels", repeat("[", 127) + repeat("]", 127), {repeat("[", 127) + repeat("]", 127)}},
        {"the 127th level an object",
         repeat(R"({"a":)", 126) + "{}" + repeat("}", 126),
         {repeat(R"({"a":)", 126) + "{}" + repeat("}", 126)}},

        // Bytes that open no text.
        {"garbage before a text", R"(xyz{"a":1})", {"!Garbage:xyz", R"({"a":1})"}},
        {"stray closers", R"(}],{"a":1})", {"!Garbage:}],", R"({"a":1})"}},
        {"bytes no text may hold", "\xff\xfe\x01 {}", {"!Garbage:\xff\xfe\x01", "{}"}},
        {"garbage after a literal", R"(truex"Exit")", {"true", "!Garbage:x", R"("Exit")"}},

        // Texts that can no longer become valid: dropped up to the next byte that can open one.
        {"unterminated, then valid ones",
         R"({"ShowPopup":"a""Ping"{"Exit":null})",
         {R"(!Invalid:{"ShowPopup":"a")", R"("Ping")", R"({"Exit":null})"}},
        {"a value where a comma must come", R"([1 "Ping"])", {"!Invalid:[1", R"("Ping")", "!Garbage:]"}},
        {"a value where a colon must come", R"({"a" "Ping")", {R"(!Invalid:{"a")", R"("Ping")"}},
        {"a key that is not a string",
         R"({1:2}"Ping")",
         {"!Invalid:{", "1", "!Garbage::", "2", "!Garbage:}", R"("Ping")"}},
        {"a comma with nothing after it", R"([1,]"Ping")", {"!Invalid:[1,]", R"("Ping")"}},
        {"mismatched closer", R"({"a":[1}]"Exit")", {R"(!Invalid:{"a":[1}])", R"("Exit")"}},
        {"word that looks like a literal", R"(nope "Exit")", {"!Invalid:nope", R"("Exit")"}},
        {"literal cut short", R"(tru "Exit")", {"!Invalid:tru", R"("Exit")"}},
        {"number cut short",
         R"(-"Ping" 1.x "Exit" 2e+})",
         {"!Invalid:-", R"("Ping")", "!Invalid:1.x", R"("Exit")", "!Invalid:2e+}"}},
        {"a zero goes on only with a fraction or exponent", "[01]", {"!Invalid:[0", "1", "!Garbage:]"}},
        {"128 levels",
         repeat("[", 128) + repeat("]", 128) + R"("Ping")",
         {"!Invalid:" + repeat("[", 127), "[]", "!Garbage:" + repeat("]", 127), R"("Ping")"}},
        {"128 levels of objects",
         repeat(R"({"a":)", 128) + R"("Ping"})",
         {"!Invalid:" + repeat(R"({"a":)", 127), R"({"a":"Ping"})"}},

        // Bad strings: a string still going is read to its closing quote, whose quote would
        // otherwise open a false text; a control character says the text was cut off there.
        {"Latin-1 inside a string",
         "{\"ShowPopup\":\"caf\xe9\"}\"Ping\"",
         {"!Invalid:{\"ShowPopup\":\"caf\xe9\"}", R"("Ping")"}},
        {"overlong UTF-8", "\"\xc0\xaf\"\"Ping\"", {"!Invalid:\"\xc0\xaf\"", R"("Ping")"}},
        {"a surrogate in UTF-8", "\"\xed\xa0\x80\"\"Ping\"", {"!Invalid:\"\xed\xa0\x80\"", R"("Ping")"}},
        {"past U+10FFFF", "\"\xf4\x90\x80\x80\"\"Ping\"", {"!Invalid:\"\xf4\x90\x80\x80\"", R"("Ping")"}},
        {"a multi-byte character cut short", "\"\xe2\x82\"\"Ping\"", {"!Invalid:\"\xe2\x82\"", R"("Ping")"}},
        {"a lone leading surrogate", R"("\ud800""Ping")", {R"(!Invalid:"\ud800")", R"("Ping")"}},
        {"a leading surrogate and no trailing one",
         R"("\ud800\u0041""Ping")",
         {R"(!Invalid:"\ud800\u0041")", R"("Ping")"}},
        {"a lone trailing surrogate", R"("\udc00x""Ping")", {R"(!Invalid:"\udc00x")", R"("Ping")"}},
        {"an escaped quote after the fault", R"("\ud800\"" "Ping")", {R"(!Invalid:"\ud800\"")", R"("Ping")"}},
        {"an invalid escape",
         R"({"ShowPopup":"C:\path"}"Ping")",
         {R"(!Invalid:{"ShowPopup":"C:\path"})", R"("Ping")"}},
        {"a short \\u escape", R"("\u12"{"a":1})", {R"(!Invalid:"\u12")", R"({"a":1})"}},
        {"a raw line feed in a string",
         "{\"ShowPopup\":\"cut\n\"Ping\"",
         {"!Invalid:{\"ShowPopup\":\"cut", R"("Ping")"}},
    };
    return table;
}

TEST(TextSplitter, SplitsTextsArrivingTogether) {
    for (const auto& c : cases()) EXPECT_EQ(split_whole(c.bytes), c.expected) << c.name;
}

TEST(TextSplitter, JoinsTextsSplitAtAnyByte) {
    for (const auto& c : cases()) {
        // A bad run is reported once, however it is cut; the bytes shown are those that came
        // by the time it was known to be bad.
        const auto expected = without_bytes(c.expected);
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
            TextSplitter splitter;
            splitter.feed(std::string_view(c.bytes).substr(0, cut));
            auto out = drain(splitter, false);
            splitter.feed(std::string_view(c.bytes).substr(cut));
            splitter.end_of_data();
            append(out, drain(splitter, false));
            EXPECT_EQ(out, expected) << c.name << ", cut at " << cut;
        }
        EXPECT_EQ(split_in_pieces(c.bytes, 1), expected) << c.name << ", byte by byte";
    }
}

TEST(TextSplitter, HoldsAnIncompleteTextUntilItEnds) {
    TextSplitter splitter;
    splitter.feed(R"({"ShowPopup":"half)");
    splitter.end_of_data();
    EXPECT_FALSE(splitter.next().has_value());
    EXPECT_EQ(splitter.buffered(), 18u);
    splitter.feed(R"( way"} )");
    EXPECT_EQ(drain(splitter), std::vector<std::string>{R"({"ShowPopup":"half way"})"});
    EXPECT_EQ(splitter.buffered(), 0u);
}

TEST(TextSplitter, AnUnterminatedTextCostsOnlyItselfAsTheReadsCome) {
    TextSplitter splitter;
    splitter.feed(R"({"ShowPopup":"a")");
    splitter.end_of_data();
    EXPECT_EQ(drain(splitter), std::vector<std::string>{}) << "a '}' may still come";
    splitter.feed(R"("Ping")");
    EXPECT_EQ(drain(splitter), (std::vector<std::string>{R"(!Invalid:{"ShowPopup":"a")", R"("Ping")"}));
    splitter.feed(R"({"Exit":null})");
    EXPECT_EQ(drain(splitter), std::vector<std::string>{R"({"Exit":null})"});
    EXPECT_EQ(splitter.buffered(), 0u);
}

// Each write read on its own, with nothing more waiting after it, as the renderer and the
// library read what a sender writes text by text.
std::vector<std::string> split_writes(const std::vector<std::string>& writes) {
    TextSplitter splitter;
    std::vector<std::string> out;
    for (const auto& write : writes) {
        splitter.feed(write);
        append(out, drain(splitter));
        splitter.end_of_data();
        append(out, drain(splitter));
    }
    return out;
}

std::vector<std::string> repeated(const std::string& text, std::size_t times) {
    return std::vector<std::string>(times, text);
}

std::vector<std::string> joined(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) append(out, part);
    return out;
}

TEST(TextSplitter, ATextCutOffInsideAStringCostsOnlyItselfWhenTextsComeInWritesOfTheirOwn) {
    const std::string ping = R"("Ping")", exit = R"({"Exit":null})";
    struct Sequence {
        const char* name;
        std::vector<std::string> writes;
        std::vector<std::string> expected;
    };
    const std::vector<Sequence> sequences = {
        {"an object cut inside a value", joined({{R"({"ShowPopup":"a)"}, repeated(ping, 6), {exit}}),
         joined({{R"(!Invalid:{"ShowPopup":"a)"}, repeated(ping, 6), {exit}})},
        {"an object cut inside a key", {R"({"Show)", ping, exit}, {R"(!Invalid:{"Show)", ping, exit}},
        {"the next text an object",
         {R"({"ShowPopup":"a)", exit, ping},
         {R"(!Invalid:{"ShowPopup":"a)", exit, ping}},
        {"a top-level string cut", {R"("Pin)", ping, R"("Exit")"}, {R"(!Invalid:"Pin)", ping, R"("Exit")"}},
        {"a top-level string cut, then an object", {R"("Pin)", exit}, {R"(!Invalid:"Pin)", exit}},
        {"a bad string cut while it is skipped",
         {R"({"ShowPopup":"C:\pa)", ping, exit},
         {R"(!Invalid:{"ShowPopup":"C:\pa)", ping, exit}},
        {"an array cut before its first value, read afresh from the boundary",
         {"[", ping, exit},
         {"!Invalid:[", ping, exit}},
        // One read that takes in the cut text and the next: those two go, the rest comes.
        {"the cut and the first Ping in one read",
         joined({{R"({"ShowPopup":"a"Ping")"}, repeated(ping, 5), {exit}}),
         joined({{R"(!Invalid:{"ShowPopup":"a"Pi)", "!Invalid:ng", R"(!Invalid:")"},
                 repeated(ping, 5),
                 {exit}})},
        // The same with three Pings in that read: the inverted reading lasts to its end, and the
        // next read is read afresh.
        {"the cut and three Pings in one read, then one of its own",
         {R"({"ShowPopup":"a"Ping""Ping""Ping")", ping, exit},
         {R"(!Invalid:{"ShowPopup":"a"Pi)", "!Invalid:ng", R"("")", "!Garbage:Pi", "!Invalid:ng", R"("")",
          "!Garbage:Pi", "!Invalid:ng", R"(!Invalid:")", ping, exit}},
        // Cut texts in writes of their own, one after another: each goes on its own.
        {"two cut objects, then the texts after them",
         {R"({"ShowPopup":)", R"({"Activate":)", ping, ping, exit},
         {R"(!Invalid:{"ShowPopup":)", R"(!Invalid:{"Activate":)", ping, ping, exit}},
        // Texts that arrive in parts are joined as before.
        {"an object in two writes",
         {R"({"ShowPopup":"half)", R"( way"})", ping},
         {R"({"ShowPopup":"half way"})", ping}},
        {"a string in two writes", {R"("Pi)", R"(ng")", R"("Exit")"}, {ping, R"("Exit")"}},
        {"a string in two writes and a text after it in the second",
         {R"("Pi)", R"(ng" "Exit")"},
         {ping, R"("Exit")"}},
    };
    for (const auto& sequence : sequences)
        EXPECT_EQ(split_writes(sequence.writes), sequence.expected) << sequence.name;
}

// Reads as the socket threads make them, each followed by a read that finds nothing more
// waiting at `at` (ms on the reader's clock), and later reads that find nothing at all.
struct TimedRead {
    std::string bytes;  // empty: nothing came
    int at;
};

std::vector<std::string> split_timed(const std::vector<TimedRead>& reads,
                                     std::size_t max = TextSplitter::kDefaultMaxText) {
    TextSplitter splitter(max);
    std::vector<std::string> out;
    const auto start = TextSplitter::Clock::time_point{};
    for (const auto& read : reads) {
        if (!read.bytes.empty()) {
            splitter.feed(read.bytes);
            append(out, drain(splitter));
        }
        splitter.end_of_data(start + std::chrono::milliseconds(read.at));
        append(out, drain(splitter));
    }
    return out;
}

TEST(TextSplitter, ATextLeftOpenHoldsTheTextsAfterItForAtMostTheTimeout) {
    const std::string ping = R"("Ping")", exit = R"({"Exit":null})";
    const int bound = static_cast<int>(base::json::kOpenTextTimeout.count());
    struct Sequence {
        const char* name;
        std::vector<TimedRead> reads;
        std::vector<std::string> expected;
    };
    const std::vector<Sequence> sequences = {
        {"an array left open, then a Ping: held until the bound, then out",
         {{"[", 0}, {ping, 10}, {"", 10 + bound - 1}},
         {}},
        {"an array left open, then a Ping", {{"[", 0}, {ping, 10}, {"", 10 + bound}}, {"!Stale:[", ping}},
        {"an object cut after its key, then Exit",
         {{R"({"ShowPopup":)", 0}, {exit, 5}, {"", 5 + bound}},
         {R"(!Stale:{"ShowPopup":)", exit}},
        {"an object cut after its key, nothing after it",
         {{R"({"a":)", 0}, {"", bound - 1}, {"", bound}},
         {R"(!Stale:{"a":)"}},
        {"three cut texts in writes of their own, then a Ping",
         {{"[", 0}, {R"({"ShowPopup":)", 1}, {R"({"a":[)", 2}, {ping, 3}, {"", 3 + bound}},
         {"!Stale:[", R"(!Stale:{"ShowPopup":)", R"(!Stale:{"a":[)", ping}},
        {"the quiet is counted from the last byte, not from the text's first",
         {{R"({"ShowPopup":"ha)", 0}, {"lf", bound - 1}, {R"( way"})", 2 * bound - 2}, {"", 3 * bound}},
         {R"({"ShowPopup":"half way"})"}},
        {"the rest of a dropped text comes late: dropped too, and the Ping after it comes",
         {{R"({"ShowPopup":"ha)", 0}, {"", bound}, {R"(lf way"})", bound + 1}, {ping, bound + 2}},
         {R"(!Stale:{"ShowPopup":"ha)", "!Garbage:l", "!Invalid:f way", R"(!Invalid:"})", ping}},
    };
    for (const auto& sequence : sequences)
        EXPECT_EQ(split_timed(sequence.reads), sequence.expected) << sequence.name;
}

// The issue's own streams: after 16 MiB of '[' (127 levels deep each, the rest left open), or
// a popup cut in the middle, a Ping written on its own comes out once the bound has passed.
TEST(TextSplitter, APingAfterAHostileOpenTextComesOutAfterTheBound) {
    const int bound = static_cast<int>(base::json::kOpenTextTimeout.count());
    const std::string ping = R"("Ping")";
    const std::string brackets(1024, '[');
    std::vector<TimedRead> reads(std::size_t{16} * 1024, TimedRead{brackets, 0});
    reads.push_back({ping, 1});
    reads.push_back({"", 1 + bound});
    auto out = split_timed(reads);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), ping);
    EXPECT_EQ(std::count(out.begin(), out.end(), ping), 1);
    EXPECT_EQ(out[out.size() - 2].rfind("!Stale:[", 0), 0u);

    // Over the text bound: reported once as too long, and the Ping after it is not taken into it.
    EXPECT_EQ(split_timed({{"[" + repeat("1,", 100), 0}, {"", bound}, {ping, bound + 1}}, 64),
              (std::vector<std::string>{"!TooLong", ping}));
}

TEST(TextSplitter, FiftyTextsAfterACutTextAllArrive) {
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i) {
        switch (i % 4) {
            case 0: texts.push_back(R"("Ping")"); break;
            case 1:
                texts.push_back(R"({"ShowPopup":"a \"quoted\" }{ text )" + std::to_string(i) + R"("})");
                break;
            case 2:
                texts.push_back(R"({"Activate":{"id":)" + std::to_string(i) + R"(,"name":"DP-1"}})");
                break;
            default: texts.push_back(R"(["x",")" + std::to_string(i) + R"(",{"k":[true,null]}])"); break;
        }
    }
    const auto out = split_writes(joined({{R"({"ShowPopup":"cut here)"}, texts}));
    EXPECT_EQ(out, joined({{R"(!Invalid:{"ShowPopup":"cut here)"}, texts}));
}

TEST(TextSplitter, ANumberAtTheEndOfAReadWaitsOnlyWhileMoreIsWaiting) {
    struct Read {
        std::string bytes;
        bool nothing_more_waiting;
        std::vector<std::string> expected;
    };
    struct Sequence {
        const char* name;
        std::vector<Read> reads;
    };
    const std::vector<Sequence> sequences = {
        {"a number alone", {{"5", false, {}}, {"", true, {"5"}}}},
        {"a number in two reads", {{"12", false, {}}, {"3", true, {"123"}}}},
        {"a number and nothing more waiting", {{"-7.25e2", true, {"-7.25e2"}}, {"8", true, {"8"}}}},
        {"a literal needs no end", {{"true", false, {"true"}}, {"nu", true, {}}, {"ll", false, {"null"}}}},
        {"a number cut short waits for its next byte", {{"1.", true, {}}, {"5", true, {"1.5"}}}},
        {"a number cut short and a text",
         {{"-", true, {}}, {R"("Ping")", false, {"!Invalid:-", R"("Ping")"}}}},
        {"a number inside a text waits for the text", {{"[1", true, {}}, {"2]", false, {"[12]"}}}},
    };
    for (const auto& sequence : sequences) {
        TextSplitter splitter;
        for (std::size_t i = 0; i < sequence.reads.size(); ++i) {
            const Read& read = sequence.reads[i];
            splitter.feed(read.bytes);
            auto out = drain(splitter);
            if (read.nothing_more_waiting) {
                splitter.end_of_data();
                append(out, drain(splitter));
            }
            EXPECT_EQ(out, read.expected) << sequence.name << ", read " << i;
        }
    }
}

TEST(TextSplitter, DropsATextOverTheBoundAndKeepsTheNextOne) {
    // The long text holds brackets and quotes that must not be taken for new texts.
    std::string long_text = R"({"x":")" + std::string(100, '{') + R"(","y":[)" + std::string(50, '1') + "]}";
    std::string stream = long_text + R"({"ok":1})";
    EXPECT_EQ(split_whole(stream, 64), (std::vector<std::string>{"!TooLong", R"({"ok":1})"}));
    // Arriving in small pieces, it never holds more than the bound plus a piece.
    EXPECT_EQ(split_in_pieces(stream, 7, 64), (std::vector<std::string>{"!TooLong", R"({"ok":1})"}));

    // A text of exactly the bound passes; one byte more does not, whichever byte ends it.
    EXPECT_EQ(split_whole(R"("12345678")", 10), std::vector<std::string>{R"("12345678")"});
    EXPECT_EQ(split_whole(R"("123456789")", 10), std::vector<std::string>{"!TooLong"});
    EXPECT_EQ(split_whole("[123456789]", 10), std::vector<std::string>{"!TooLong"});
    EXPECT_EQ(split_whole("12345678901", 10), std::vector<std::string>{"!TooLong"});
    // A text over the bound that turns bad is not reported twice.
    EXPECT_EQ(split_whole(R"([1,2,3,4,5,6 "Ping")", 10), (std::vector<std::string>{"!TooLong", R"("Ping")"}));
}

TEST(TextSplitter, ResetForgetsAHalfText) {
    TextSplitter splitter;
    splitter.feed(R"({"a":"})");
    EXPECT_FALSE(splitter.next().has_value());
    splitter.reset();
    splitter.feed(R"("Exit")");
    EXPECT_EQ(drain(splitter), std::vector<std::string>{R"("Exit")"});
}

// Hostile streams, in reads of 1024 bytes as the renderer makes them: each ends in what was
// expected, holds no more than a read beyond the bound, and "Ping" after it still comes out.
TEST(TextSplitter, HostileStreamsEndAndThePingAfterThemComesOut) {
    constexpr std::size_t kRead = 1024;
    const std::string ping = R"("Ping")";
    struct Stream {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;  // before the Ping
    };
    std::vector<std::string> deep(100'000 / 127, "!Invalid");
    deep.push_back(repeat("[", 100'000 % 127) + repeat("]", 100'000 % 127));
    deep.push_back("!Garbage");
    const std::size_t ten_mb = 10u << 20;
    const std::vector<Stream> streams = {
        {"100 000-deep nesting", repeat("[", 100'000) + repeat("]", 100'000), deep},
        {"10 MB of an array without an end", "[" + repeat("1,", ten_mb / 2) + "1", {"!TooLong"}},
        {"10 MB of a number", repeat("1", ten_mb), {"!TooLong"}},
        {"10 MB of an object's key", "{\"" + repeat("k", ten_mb) + "\"", {"!TooLong"}},
        {"10 MB of garbage", repeat("x", ten_mb), {"!Garbage"}},
        {"10 MB of whitespace", repeat(" \r\n\t", ten_mb / 4), {}},
        {"10 MB of invalid UTF-8 in a string", "\"" + repeat("\xc0", ten_mb) + "\"", {"!Invalid"}},
    };
    for (const auto& stream : streams) {
        auto expected = stream.expected;
        expected.push_back(ping);
        EXPECT_EQ(split_in_pieces(stream.bytes + ping, kRead), expected) << stream.name;
    }

    // 200 000 Pings back to back: every one comes out.
    auto out = split_in_pieces(repeat(ping, 200'000), kRead);
    EXPECT_EQ(out.size(), 200'000u);
    EXPECT_EQ(std::count(out.begin(), out.end(), ping), 200'000);
}

TEST(TextSplitter, DeepBracketsKeepItsMemoryBounded) {
    // 64 MB of '[' in reads of 1024 bytes: each 127 of them is one bad text; nothing is kept
    // for the brackets beyond the reader's depth.
    TextSplitter splitter;
    const std::string read(1024, '[');
    const std::size_t start = heap_in_use();
    std::size_t peak = start, texts = 0;
    for (int i = 0; i < 64 * 1024; ++i) {
        splitter.feed(read);
        while (auto item = splitter.next()) texts += !*item && item->error().bytes == std::string(127, '[');
        if (i % 1024 == 0) peak = std::max(peak, heap_in_use());
    }
    EXPECT_EQ(texts, (64u << 20) / 127);
    EXPECT_LT(peak - start, 256u * 1024) << "heap in use grew while reading brackets";
    splitter.feed(R"(x"Ping")");
    EXPECT_EQ(drain(splitter), (std::vector<std::string>{
                                   "!Invalid:" + std::string((64u << 20) % 127, '[') + "x", R"("Ping")"}));
    EXPECT_LE(heap_in_use(), start + std::size_t{64} * 1024) << "the heap is back where it started";
}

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
            bytes.push_back(random() % 8 == 0 ? static_cast<char>(random() % 256)
                                              : alphabet[random() % alphabet.size()]);
        splitter.feed(bytes);
        if (random() % 4 == 0) splitter.end_of_data();
        while (auto item = splitter.next()) {
            ++items;
            if (*item) {
                EXPECT_LE((*item)->size(), kMax);
            } else {
                EXPECT_LE(item->error().bytes.size(), kMax);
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
