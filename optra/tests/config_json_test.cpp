// The glasses' configuration texts as both drivers that read one take them: the numbers they
// give, and which texts are refused.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "base/out.hpp"
#include "nreal_light/nreal_light.hpp"
#include "packets.hpp"
#include "xreal_air/xreal_air.hpp"

namespace {

using packets::Bytes;
using Three = std::array<float, 3>;

struct Read {
    std::optional<std::string> error;
    Three gyro{}, accel{};
};

Read xreal_air(const std::string& text) {
    base::out::CaptureLines quiet;
    auto biases = optra::xreal_air::biases_from_config(Bytes(text.begin(), text.end()));
    if (!biases) return {biases.error().display()};
    return {std::nullopt, biases->gyro, biases->accel};
}

// The text as the sensor hub sends it: behind a start token, up to an end token.
Read nreal_light(const std::string& text) {
    const std::string framed = std::string(40, 'h') + "\n\n" + text + "\n\ntrailer";
    auto biases = optra::nreal_light::biases_from_config(Bytes(framed.begin(), framed.end()));
    if (!biases) return {biases.error().display()};
    auto three = [](optra::Vec3 v) { return Three{v.x, v.y, v.z}; };
    return {std::nullopt, three(biases->gyro), three(biases->accel)};
}

std::string biases(const std::string& gyro, const std::string& accel) {
    return R"("IMU":{"device_1":{"gyro_bias":[)" + gyro + R"(],"accel_bias":[)" + accel + "]}}";
}

std::string nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

constexpr const char* kParseError = "Invalid glasses config format (JSON parse error)";

TEST(GlassesConfig, BothDriversReadTheSameNumbersAndRefuseTheSameTexts) {
    struct Case {
        std::string text;
        std::optional<std::string> error;
        Three gyro{}, accel{};
    } cases[] = {
        // The last of a repeated key wins, at any level.
        {"{" + biases("9,9,9", "9,9,9") + "," + biases("4,5,6", "7,8,9") + "}", {}, {4, 5, 6}, {7, 8, 9}},
        {R"({"IMU":{"device_1":{"gyro_bias":[1,1,1],"accel_bias":[2,2,2],"gyro_bias":[3,3,3]}}})",
         {},
         {3, 3, 3},
         {2, 2, 2}},
        // Integers, exponents, and numbers beyond 64 bits or below the smallest double.
        {"{" + biases("1e0,10E-1,-2", "18446744073709551616,-9223372036854775809,1e-400") + "}",
         {},
         {1, 1, -2},
         {1.8446744e19F, -9.223372e18F, 0}},
        // Each number rounded to a double first, then to a float.
        {"{" + biases("0.1,3.4e38,1.000000059604644775390626", "2.5e-45,-0.0,1") + "}",
         {},
         {static_cast<float>(0.1), static_cast<float>(3.4e38),
          static_cast<float>(1.000000059604644775390626)},
         {static_cast<float>(2.5e-45), -0.0F, 1}},
        // Members the drivers skip are still read as JSON.
        {R"({"x":[true,false,null,{"a":[]}],"s":"\ud83d\ude00 \u00e9\n","n":-1.5e-3,)" +
             biases("1,2,3", "4,5,6") + "}",
         {},
         {1, 2, 3},
         {4, 5, 6}},
        {"{" + biases("1,2,3", "4,5,6") + "} \t\r", {}, {1, 2, 3}, {4, 5, 6}},
        {R"({"deep":)" + nested(100) + "," + biases("1,2,3", "4,5,6") + "}", {}, {1, 2, 3}, {4, 5, 6}},
        {R"({"x":1e400,)" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {R"({"x":"\ud800",)" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {R"({"x":"\udc00",)" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {R"({"x":01,)" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {R"({"x":[1,],)" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {"{\"x\":\"a tab\tin a string\"," + biases("1,2,3", "4,5,6") + "}", kParseError},
        {R"({"x":NaN,)" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {"{" + biases("1,2,3", "4,5,6") + ",}", kParseError},
        {"{" + biases("1,2,3", "4,5,6") + "}}", kParseError},
        // A NUL byte ends the text; what follows it is never read.
        {"{" + biases("1,2,3", "4,5,6") + "}" + std::string("\0\0 }{ junk", 10), {}, {1, 2, 3}, {4, 5, 6}},
        {"{" + biases("1,2,3", "4,5,6") + std::string("\0}", 2), kParseError},
        {"{\"x\":" + std::string("\"a\0b\",", 6) + biases("1,2,3", "4,5,6") + "}", kParseError},
        // Nesting is bounded, so no text can exhaust the stack.
        {R"({"deep":)" + nested(200) + "," + biases("1,2,3", "4,5,6") + "}", kParseError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 160));
        for (const Read& read : {xreal_air(c.text), nreal_light(c.text)}) {
            EXPECT_EQ(read.error, c.error);
            if (read.error) continue;
            EXPECT_EQ(read.gyro, c.gyro);
            EXPECT_EQ(read.accel, c.accel);
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(std::signbit(read.gyro[i]), std::signbit(c.gyro[i])) << i;
                EXPECT_EQ(std::signbit(read.accel[i]), std::signbit(c.accel[i])) << i;
            }
        }
    }
}

TEST(GlassesConfig, TheIntegerMinusZeroIsZero) {
    for (const Read& read : {xreal_air("{" + biases("-0,-0.0,-0e0", "-0,0,-0") + "}"),
                             nreal_light("{" + biases("-0,-0.0,-0e0", "-0,0,-0") + "}")}) {
        ASSERT_FALSE(read.error);
        EXPECT_FALSE(std::signbit(read.gyro[0]));
        EXPECT_TRUE(std::signbit(read.gyro[1]));
        EXPECT_TRUE(std::signbit(read.gyro[2]));
        for (float a : read.accel) EXPECT_FALSE(std::signbit(a));
    }
}

TEST(GlassesConfig, TheAirTakesAByteOrderMarkAndFillsWhatIsMissingWithZero) {
    struct Case {
        std::string text;
        std::optional<std::string> error;
        Three gyro{}, accel{};
    } cases[] = {
        {"\xEF\xBB\xBF{" + biases("1,2,3", "4,5,6") + "}", {}, {1, 2, 3}, {4, 5, 6}},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{" + biases("1,2,3", "4,5,6") + "}", kParseError},
        {"{" + biases(R"(true,"1",2)", "1") + "}", {}, {0, 0, 2}, {1, 0, 0}},
        {R"({"IMU":{"device_1":{"gyro_bias":{"0":1},"accel_bias":null}}})", {}, {0, 0, 0}, {0, 0, 0}},
        {R"({"IMU":{"device_1":[1,2,3]}})", {}, {0, 0, 0}, {0, 0, 0}},
        {"[1,2,3]", {}, {0, 0, 0}, {0, 0, 0}},
        {"7", {}, {0, 0, 0}, {0, 0, 0}},
        {" \t\r\n{" + biases("1,2,3", "4,5,6") + "}\n", {}, {1, 2, 3}, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Read read = xreal_air(c.text);
        EXPECT_EQ(read.error, c.error);
        if (read.error) continue;
        EXPECT_EQ(read.gyro, c.gyro);
        EXPECT_EQ(read.accel, c.accel);
    }
    // The Light wants all three numbers of both biases.
    EXPECT_EQ(nreal_light("{" + biases(R"(true,"1",2)", "1,2,3") + "}").error,
              "Invalid glasses config format (no IMU biases)");
}

}  // namespace
