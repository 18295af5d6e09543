#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "jsonio/jsonio.hpp"
#include "jsonio/numbers.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct F64Case {
    double value;
    const char* json;
    const char* text;
};

TEST(FloatTexts, DoubleTable) {
    const F64Case cases[] = {
        {1.0, "1.0", "1.0"},
        {1.25, "1.25", "1.25"},
        {0.0, "0.0", "0.0"},
        {-0.0, "-0.0", "-0.0"},
        {0.1, "0.1", "0.1"},
        {-1920.5, "-1920.5", "-1920.5"},
        // plain from exponent -5 to 15 in JSON; text switches at 1e-4 and 1e16
        {1e15, "1000000000000000.0", "1000000000000000.0"},
        {9007199254740992.0, "9007199254740992.0", "9007199254740992.0"},
        {1e16, "1e+16", "1e16"},
        {1.5e16, "1.5e+16", "1.5e16"},
        {123456789012345680.0, "1.2345678901234568e+17", "1.2345678901234568e17"},
        {1e-4, "0.0001", "0.0001"},
        {1e-5, "0.00001", "1e-5"},
        {1.2345e-5, "0.000012345", "1.2345e-5"},
        {1e-6, "1e-6", "1e-6"},
        {1.5e-7, "1.5e-7", "1.5e-7"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e308"},
        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308", "-1.7976931348623157e308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308", "2.2250738585072014e-308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324", "5e-324"},
        {kNaN, "null", "NaN"},
        {kInf, "null", "inf"},
        {-kInf, "null", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonio::json_number(c.value), c.json) << c.json;
        EXPECT_EQ(jsonio::text_number(c.value), c.text) << c.text;
    }
}

struct F32Case {
    float value;
    const char* json;
    const char* text;
};

TEST(FloatTexts, FloatTableAtItsOwnWidth) {
    const F32Case cases[] = {
        {59.94f, "59.94", "59.94"},  // not the digits of its widening to double
        {1920.0f, "1920.0", "1920.0"},
        {45.0f, "45.0", "45.0"},
        {0.02f, "0.02", "0.02"},
        {0.1f, "0.1", "0.1"},
        {-0.0f, "-0.0", "-0.0"},
        {16777216.0f, "16777216.0", "16777216.0"},
        // plain from exponent -6 to 12 in JSON
        {1e12f, "1000000000000.0", "1000000000000.0"},
        {9.999999e12f, "9999999000000.0", "9999999000000.0"},
        {1e13f, "1e+13", "10000000000000.0"},
        {1e16f, "1e+16", "1e16"},
        {1e-6f, "0.000001", "1e-6"},
        {1e-7f, "1e-7", "1e-7"},
        {1.5e-7f, "1.5e-7", "1.5e-7"},
        {1e-4f, "0.0001", "0.0001"},
        {std::numeric_limits<float>::max(), "3.4028235e+38", "3.4028235e38"},
        {std::numeric_limits<float>::min(), "1.1754944e-38", "1.1754944e-38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45", "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null", "NaN"},
        {-std::numeric_limits<float>::infinity(), "null", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonio::json_number(c.value), c.json) << c.json;
        EXPECT_EQ(jsonio::text_number(c.value), c.text) << c.text;
    }
}

TEST(FloatTexts, PlainFormForFaultTexts) {
    std::string s;
    jsonio::append_plain(s, 1e20);
    EXPECT_EQ(s, "100000000000000000000.0");
    s.clear();
    jsonio::append_plain(s, 1.5e-7);
    EXPECT_EQ(s, "0.00000015");
    s.clear();
    jsonio::append_plain(s, 2.0);
    EXPECT_EQ(s, "2.0");
}

// Writes random bit patterns and reads them back through the reader, at both widths; also
// checks the text against the C library's independent conversion.
TEST(FloatTexts, RandomBitPatternsRoundTrip) {
    std::mt19937_64 rng(20261215);
    for (int i = 0; i < 200000; ++i) {
        auto bits64 = rng();
        double d = std::bit_cast<double>(bits64);
        auto bits32 = static_cast<std::uint32_t>(bits64 >> 16);
        float f = std::bit_cast<float>(bits32);
        if (std::isfinite(d)) {
            auto text = jsonio::json_number(d);
            auto back = jsonio::from_json<double>(text);
            ASSERT_TRUE(back.has_value()) << text << ": " << back.error().text();
            ASSERT_EQ(std::bit_cast<std::uint64_t>(*back), bits64) << text;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), bits64) << text;
        }
        if (std::isfinite(f)) {
            auto text = jsonio::json_number(f);
            auto back = jsonio::from_json<float>(text);
            ASSERT_TRUE(back.has_value()) << text << ": " << back.error().text();
            ASSERT_EQ(std::bit_cast<std::uint32_t>(*back), bits32) << text;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(std::strtof(text.c_str(), nullptr)), bits32) << text;
        }
    }
}

TEST(FloatTexts, ReadingAFloatRoundsOnceFromTheText) {
    // 1.00000005960464477539062500001 lies just above the midpoint between 1 and the next
    // float; rounding through a double first would land on the midpoint and then on 1.
    auto f = jsonio::from_json<float>("1.00000005960464477539062500001");
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(*jsonio::from_json<float>("45"), 45.0f);
    EXPECT_EQ(*jsonio::from_json<float>("3.4028235677973e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(*jsonio::from_json<float>("1e-50"), 0.0f);
    EXPECT_EQ(*jsonio::from_json<double>("1e-400"), 0.0);
    EXPECT_EQ(jsonio::from_json<float>("1e39").error().text(), "number out of range at line 1 column 4");
    EXPECT_EQ(jsonio::from_json<double>("-1e400").error().text(), "number out of range at line 1 column 6");
    EXPECT_EQ(*jsonio::from_json<double>("18446744073709551616"), 18446744073709551616.0);
    // Beyond even a long double's range, still told apart by the digits.
    EXPECT_EQ(jsonio::from_json<double>("1e5000").error().text(), "number out of range at line 1 column 6");
    EXPECT_EQ(*jsonio::from_json<double>("-0.001e-5000"), 0.0);
}

}  // namespace
