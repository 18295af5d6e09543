#include "nuvikcore/replies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using records::wire::DecodeError;
using records::wire::Reader;
using records::wire::VectorSink;
using records::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

template <class F>
Bytes written(F&& write) {
    VectorSink sink;
    Writer w(sink);
    write(w);
    return sink.take();
}

TEST(Wire, NumbersAreLittleEndianWithoutPadding) {
    auto bytes = written([](Writer& w) {
        w.boolean(true);
        w.u16(0x0102);
        w.i32(-2);
        w.u32(0x0A0B0C0D);
        w.f32(1.0f);
        w.f64(-2.0);
    });
    EXPECT_EQ(bytes, (Bytes{0x01, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x0D, 0x0C, 0x0B, 0x0A, 0x00,
                            0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0,    0xC0}));
    Reader r(bytes);
    EXPECT_TRUE(r.boolean());
    EXPECT_EQ(r.u16(), 0x0102);
    EXPECT_EQ(r.i32(), -2);
    EXPECT_EQ(r.u32(), 0x0A0B0C0Du);
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.f64(), -2.0);
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Wire, AnyNonZeroByteReadsAsTrue) {
    Bytes bytes{0x00, 0x02, 0xFF};
    Reader r(bytes);
    EXPECT_FALSE(r.boolean());
    EXPECT_TRUE(r.boolean());
    EXPECT_TRUE(r.boolean());
}

TEST(Wire, StringsOptionsAndListsHaveTheirCountsFirst) {
    // The sink of channel 77 is the String "77".
    EXPECT_EQ(written([](Writer& w) { w.string("77"); }), (Bytes{0x02, 0, 0, 0, 0x37, 0x37}));
    EXPECT_EQ(written([](Writer& w) { w.string("abc"); }), (Bytes{3, 0, 0, 0, 0x61, 0x62, 0x63}));
    EXPECT_EQ(
        written([](Writer& w) { w.option(std::optional<std::string>{}, [&](auto& s) { w.string(s); }); }),
        (Bytes{0}));
    EXPECT_EQ(written([](Writer& w) {
                  w.u32_list(std::vector<std::uint32_t>{7, 8});
              }),
              (Bytes{2, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0}));
    EXPECT_EQ(written([](Writer& w) { w.u32_list(std::vector<std::uint32_t>{}); }), (Bytes{0, 0, 0, 0}));
}

TEST(Wire, MalformedUtf8IsRefused) {
    struct Case {
        const char* what;
        Bytes text;
    };
    const Case cases[] = {
        {"lone continuation", {0x80}},     {"cut two-byte form", {0xC3}},
        {"overlong slash", {0xC0, 0xAF}},  {"overlong three-byte", {0xE0, 0x80, 0xAF}},
        {"surrogate", {0xED, 0xA0, 0x80}}, {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}},
        {"invalid lead byte", {0xFF}},     {"cut four-byte form", {0xF0, 0x9F, 0x98}},
    };
    for (const auto& c : cases) {
        Bytes bytes{static_cast<std::uint8_t>(c.text.size()), 0, 0, 0};
        bytes.insert(bytes.end(), c.text.begin(), c.text.end());
        Reader r(bytes);
        try {
            r.string();
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), DecodeError::Kind::MalformedUtf8) << c.what;
        }
        std::string text(c.text.begin(), c.text.end());
        EXPECT_THROW(written([&](Writer& w) { w.string(text); }), records::wire::EncodeError) << c.what;
    }
}

TEST(Wire, WellFormedUtf8RoundTrips) {
    std::string text = "Bildschirm \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80";
    auto bytes = written([&](Writer& w) { w.string(text); });
    Reader r(bytes);
    EXPECT_EQ(r.string(), text);
}

TEST(Wire, CountsThatCannotFitAreRefusedBeforeAnyAllocation) {
    struct Case {
        const char* what;
        Bytes bytes;
        DecodeError::Kind kind;
    };
    const Case cases[] = {
        {"negative string length", {0xFF, 0xFF, 0xFF, 0xFF}, DecodeError::Kind::BadCount},
        {"string longer than the message", {0x10, 0, 0, 0, 'a'}, DecodeError::Kind::Truncated},
        {"huge list", {0xFF, 0xFF, 0xFF, 0x7F}, DecodeError::Kind::Truncated},
        {"cut count", {0x01, 0x00}, DecodeError::Kind::Truncated},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        try {
            r.string();
            ADD_FAILURE() << c.what;
        } catch (const DecodeError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.what << ": " << error.what();
        }
    }
    Bytes huge{0xFF, 0xFF, 0xFF, 0x7F};
    Reader r(huge);
    EXPECT_THROW(r.u32_list(), DecodeError);
}

TEST(Wire, EnumerationIndexOutsideItsListIsAnIndexError) {
    auto bytes = written([](Writer& w) { w.index(9); });
    Reader r(bytes);
    try {
        r.enumeration(7);
        FAIL();
    } catch (const DecodeError& error) {
        EXPECT_EQ(error.kind(), DecodeError::Kind::IndexOutOfRange);
        EXPECT_NE(std::string(error.what()).find("0..6: 9"), std::string::npos) << error.what();
    }
}

TEST(Wire, RepliesAreFramedByTheirActionByte) {
    EXPECT_EQ(nuvikcore::success_reply([](Writer& w) { w.boolean(true); }), (Bytes{0x00, 0x01}));
    EXPECT_EQ(nuvikcore::error_reply("abc"), (Bytes{0x01, 3, 0, 0, 0, 0x61, 0x62, 0x63}));
    EXPECT_EQ(nuvikcore::end_of_stream_reply(), (Bytes{0x02}));
    EXPECT_EQ(nuvikcore::panic_reply("x"), (Bytes{0x03, 1, 0, 0, 0, 'x'}));
}

}  // namespace
