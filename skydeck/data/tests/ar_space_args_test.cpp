#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "skydeck/data/ar_space_args.hpp"

namespace {

using skydeck::data::ArgsExit;
using skydeck::data::ArSpaceArgs;

template <std::size_t N>
std::variant<ArSpaceArgs, ArgsExit> parse(const char* const (&args)[N]) {
    return skydeck::data::parse_ar_space_args(static_cast<int>(N), args);
}

TEST(ArSpaceArgs, Values) {
    const char* const no_args[] = {"skydeck"};
    auto none = parse(no_args);
    ASSERT_TRUE(std::holds_alternative<ArSpaceArgs>(none));
    const auto& n = std::get<ArSpaceArgs>(none);
    EXPECT_FALSE(n.json);
    EXPECT_EQ(n.monitor_index, 0u);
    EXPECT_FALSE(n.use_vulkan);
    EXPECT_EQ(n.gpu_preference.value_or(""), "high");

    const char* const every[] = {
        "skydeck", "-j", "{}", "--monitor-index", "4294967295", "-u", "false", "--gpu-preference", "low"};
    auto all = parse(every);
    ASSERT_TRUE(std::holds_alternative<ArSpaceArgs>(all));
    const auto& a = std::get<ArSpaceArgs>(all);
    EXPECT_EQ(a.json.value_or(""), "{}");
    EXPECT_EQ(a.monitor_index, 4294967295u);
    EXPECT_EQ(a.use_vulkan, false);
    EXPECT_EQ(a.gpu_preference.value_or(""), "low");

    const char* const with_vulkan[] = {"skydeck", "--use-vulkan", "true"};
    auto vulkan = parse(with_vulkan);
    ASSERT_TRUE(std::holds_alternative<ArSpaceArgs>(vulkan));
    EXPECT_EQ(std::get<ArSpaceArgs>(vulkan).use_vulkan, true);
}

// The monitor index is a decimal number: a leading zero is not an octal prefix.
TEST(ArSpaceArgs, MonitorIndexIsDecimal) {
    const struct {
        const char* text;
        std::uint32_t index;
    } cases[] = {{"010", 10}, {"+5", 5}, {"0", 0}, {"4294967295", 4294967295u}};
    for (const auto& c : cases) {
        const char* const argv[] = {"skydeck", "-m", c.text};
        auto r = skydeck::data::parse_ar_space_args(3, argv);
        ASSERT_TRUE(std::holds_alternative<ArSpaceArgs>(r)) << c.text;
        EXPECT_EQ(std::get<ArSpaceArgs>(r).monitor_index, c.index) << c.text;
    }
}

TEST(ArSpaceArgs, UsageErrorsEndWithTwo) {
    struct Case {
        const char* option;
        const char* value;  // nothing when null
    };
    const Case cases[] = {{"--nope", nullptr}, {"-u", nullptr},     {"-u", "1"},     {"-m", "-3"},
                          {"-m", "1.5"},       {"extra", nullptr},  {"-g", nullptr}, {"-m", "0x10"},
                          {"-m", ""},          {"-m", "4294967296"}};
    for (const Case& c : cases) {
        std::vector<const char*> args{"skydeck", c.option};
        if (c.value != nullptr) args.push_back(c.value);
        auto r = skydeck::data::parse_ar_space_args(static_cast<int>(args.size()), args.data());
        ASSERT_TRUE(std::holds_alternative<ArgsExit>(r)) << c.option;
        EXPECT_EQ(std::get<ArgsExit>(r).status, 2) << c.option;
    }
}

}  // namespace
