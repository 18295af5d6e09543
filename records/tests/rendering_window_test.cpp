#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "jsonio/finite.hpp"
#include "jsonio/jsonio.hpp"
#include "records/cli_args.hpp"
#include "records/rendering_window.hpp"
#include "records/testing/read_fault.hpp"
#include "records/testing/rendering_window.hpp"

using records::samples::read_fault;

namespace {

using namespace records;

RenderingWindow side_monitor() {
    return samples::window(7)
        .named(R"(\\.\DISPLAY2)", "Side")
        .at(-1920, 0)
        .sized(1920, 1080)
        .scaled(1.25)
        .display(0, 59.94f, false);
}

constexpr std::string_view kSideJson =
    R"({"id":7,"name":"\\\\.\\DISPLAY2","friendly_name":"Side","x":-1920,"y":0,"width":1920,"height":1080,)"
    R"("scale_factor":1.25,"window_type":{"Display":{"rotation":0.0,"refresh_rate":59.94,"is_primary":false}},)"
    R"("properties":{"enabled":true,"capture_resolution":"R1080p","capture_fps":"F60"}})";

// The side monitor's text with one member replaced (or, with an empty value, removed).
std::string with(std::string_view key, std::string_view value) {
    std::string text(kSideJson);
    std::string k = "\"" + std::string(key) + "\":";
    auto at = text.find(k);
    auto start = at + k.size();
    int depth = 0;
    std::size_t end = start;
    for (; end < text.size(); ++end) {
        char c = text[end];
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            if (depth == 0) break;
            --depth;
        }
        if (c == ',' && depth == 0) break;
    }
    if (value.empty()) {
        std::size_t from = at, to = end;
        if (text[end] == ',')
            ++to;
        else if (text[at - 1] == ',')
            --from;
        return text.erase(from, to - from);
    }
    return text.replace(start, end - start, value);
}

TEST(RenderingWindow, CompactForm) {
    EXPECT_EQ(jsonio::to_json(side_monitor()), kSideJson);
    auto picked = side_monitor();
    picked.window_type = RenderingWindowType::picked_target(true);
    EXPECT_NE(jsonio::to_json(picked).find(R"("window_type":{"PickedTarget":{"is_window":true}})"),
              std::string::npos);
}

TEST(RenderingWindow, PrettyForm) {
    EXPECT_EQ(jsonio::to_json_pretty(side_monitor()),
              "{\n"
              "  \"id\": 7,\n"
              "  \"name\": \"\\\\\\\\.\\\\DISPLAY2\",\n"
              "  \"friendly_name\": \"Side\",\n"
              "  \"x\": -1920,\n"
              "  \"y\": 0,\n"
              "  \"width\": 1920,\n"
              "  \"height\": 1080,\n"
              "  \"scale_factor\": 1.25,\n"
              "  \"window_type\": {\n"
              "    \"Display\": {\n"
              "      \"rotation\": 0.0,\n"
              "      \"refresh_rate\": 59.94,\n"
              "      \"is_primary\": false\n"
              "    }\n"
              "  },\n"
              "  \"properties\": {\n"
              "    \"enabled\": true,\n"
              "    \"capture_resolution\": \"R1080p\",\n"
              "    \"capture_fps\": \"F60\"\n"
              "  }\n"
              "}");
}

TEST(RenderingWindow, ScaleFactorTexts) {
    auto w = side_monitor();
    w.scale_factor = 1;
    EXPECT_NE(jsonio::to_json(w).find(R"("scale_factor":1.0,)"), std::string::npos);
    w.scale_factor = std::numeric_limits<double>::quiet_NaN();
    auto text = jsonio::to_json(w);
    EXPECT_NE(text.find(R"("scale_factor":null,)"), std::string::npos);
    EXPECT_EQ(read_fault<RenderingWindow>(text), "invalid type: null, expected f64");
    w.scale_factor = -std::numeric_limits<double>::infinity();
    EXPECT_NE(jsonio::to_json(w).find(R"("scale_factor":null,)"), std::string::npos);
}

TEST(RenderingWindow, ReadsItsOwnTextsAndOtherOrders) {
    EXPECT_EQ(*jsonio::from_json<RenderingWindow>(kSideJson), side_monitor());
    EXPECT_EQ(*jsonio::from_json<RenderingWindow>(jsonio::to_json_pretty(side_monitor())), side_monitor());
    auto reordered = jsonio::from_json<RenderingWindow>(
        R"({"properties":{"capture_fps":"F60","capture_resolution":"R1080p","enabled":true},"window_type":)"
        R"({"Display":{"is_primary":false,"refresh_rate":59.94,"rotation":0}},"scale_factor":1.25,"height":1080,)"
        R"("width":1920,"y":0,"x":-1920,"friendly_name":"Side","name":"\\\\.\\DISPLAY2","id":7})");
    ASSERT_TRUE(reordered) << reordered.error().text();
    EXPECT_EQ(*reordered, side_monitor());
    auto array = jsonio::from_json<RenderingWindow>(
        R"([7,"\\\\.\\DISPLAY2","Side",-1920,0,1920,1080,1.25,{"Display":[0,59.94,false]},[true,"R1080p","F60"]])");
    ASSERT_TRUE(array) << array.error().text();
    EXPECT_EQ(*array, side_monitor());
}

TEST(RenderingWindow, UndeclaredKeysAreSkippedAtEveryLevel) {
    const std::string texts[] = {
        with("y", R"(0,"extra":{"a":[1,"x",null]})"),
        with("capture_fps", R"("F60","more":[[],{}])"),
        with("is_primary", R"(false,"note":"n")"),
        with("scale_factor", R"(1.25,"n":-3.5e7)"),
    };
    for (const auto& t : texts) EXPECT_EQ(read_fault<RenderingWindow>(t), "ok") << t;
}

TEST(RenderingWindow, ReadingFaults) {
    struct Case {
        std::string text;
        std::string_view fault;
    };
    const Case cases[] = {
        {with(
             "window_type",
             R"({"Display":{"rotation":0,"refresh_rate":60,"is_primary":true},"PickedTarget":{"is_window":true}})"),
         "expected value"},
        {with("window_type", R"("Display")"), "invalid type: unit variant, expected struct variant"},
        {with("window_type", R"("Monitor")"),
         "unknown variant `Monitor`, expected `Display` or `PickedTarget`"},
        {with("window_type", R"({"Monitor":{}})"),
         "unknown variant `Monitor`, expected `Display` or `PickedTarget`"},
        {with("window_type", R"({"PickedTarget":[]})"),
         "invalid length 0, expected struct variant RenderingWindowType::PickedTarget with 1 element"},
        {with("window_type", R"({"Display":"x"})"),
         "invalid type: string \"x\", expected struct variant RenderingWindowType::Display"},
        {with("capture_fps", R"("F45")"),
         "unknown variant `F45`, expected one of `F30`, `F60`, `F75`, `F90`, `F120`"},
        {with("capture_fps", R"("f60")"),
         "unknown variant `f60`, expected one of `F30`, `F60`, `F75`, `F90`, `F120`"},
        {with("capture_resolution", R"("1080p")"),
         "unknown variant `1080p`, expected one of `R480p`, `R720p`, `R1080p`, `R1440p`, `R2160p`, `R4320p`, "
         "`Captured`"},
        {with("capture_fps", R"({"F60":null})"), "ok"},
        {with("id", R"(7,"id":8)"), "duplicate field `id`"},
        {with("properties", ""), "missing field `properties`"},
        {with("id", ""), "missing field `id`"},
        {with("x", "-1"), "ok"},
        {with("width", "-1"), "invalid value: integer `-1`, expected u32"},
        {with("width", "1920.5"), "invalid type: floating point `1920.5`, expected u32"},
        {with("width", "4294967296"), "invalid value: integer `4294967296`, expected u32"},
        {with("x", "2147483648"), "invalid value: integer `2147483648`, expected i32"},
        {with("refresh_rate", "null"), "invalid type: null, expected f32"},
        {with("enabled", "1"), "invalid type: integer `1`, expected a boolean"},
        {with("name", "null"), "invalid type: null, expected a string"},
        {with("properties", "5"), "invalid type: integer `5`, expected struct RenderingWindowProperties"},
        {R"([7,"a","b",0,0,1,1,1.0,{"PickedTarget":{"is_window":true}}])",
         "invalid length 9, expected struct RenderingWindow with 10 elements"},
        {R"("window")", "invalid type: string \"window\", expected struct RenderingWindow"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_fault<RenderingWindow>(c.text), c.fault) << c.text;
    // Lacking both, the first in declaration order is named.
    auto both = with("id", "");
    auto at = both.find(",\"properties\"");
    both.erase(at, both.size() - 1 - at);
    EXPECT_EQ(read_fault<RenderingWindow>(both), "missing field `id`") << both;
}

TEST(RenderingWindow, WholeIntegerScaleReadsAsFloat) {
    auto w = jsonio::from_json<RenderingWindow>(with("scale_factor", "2"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->scale_factor, 2.0);
}

TEST(RenderingWindow, Equality) {
    auto a = side_monitor(), b = side_monitor();
    EXPECT_EQ(a, b);
    b.properties.capture_fps = Fps::F30;
    EXPECT_NE(a, b);
    b = a;
    b.window_type = RenderingWindowType::picked_target(false);
    EXPECT_NE(a, b);
    b = a;
    b.window_type.is_window = true;  // not a field of Display
    EXPECT_EQ(a, b);
    a.scale_factor = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);
    a.scale_factor = 0.0;
    b.scale_factor = -0.0;
    EXPECT_EQ(a, b);
}

TEST(RenderingWindow, TextForm) {
    EXPECT_EQ(
        jsonio::to_text(side_monitor()),
        R"(RenderingWindow { id: 7, name: "\\\\.\\DISPLAY2", friendly_name: "Side", x: -1920, y: 0, )"
        R"(width: 1920, height: 1080, scale_factor: 1.25, window_type: Display { rotation: 0.0, )"
        R"(refresh_rate: 59.94, is_primary: false }, properties: RenderingWindowProperties { enabled: true, )"
        R"(capture_resolution: R1080p, capture_fps: F60 } })");
    EXPECT_EQ(jsonio::to_text(RenderingWindowType::picked_target(true)), "PickedTarget { is_window: true }");
}

TEST(Fps, ValueAndText) {
    EXPECT_EQ(value(Fps::F75), 75U);
    EXPECT_EQ(as_text(Fps::F120), "120");
    for (std::size_t i = 0; i < kFpsNames.size(); ++i) {
        auto fps = static_cast<Fps>(i);
        EXPECT_EQ(std::to_string(value(fps)), as_text(fps));
    }
}

// A number that is not finite anywhere the value holds it makes the value not finite; a field
// of another kind's payload is no part of the value.
TEST(RenderingWindow, FiniteWalksEveryNumberOfTheValueAndOnlyItsOwnKindsPayload) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        void (*change)(CliArgs&);
        bool finite;
    };
    const Case cases[] = {
        {"as it is", [](CliArgs&) {}, true},
        {"the monitor's scale", [](CliArgs& a) { a.monitor->scale_factor = kInf; }, false},
        {"the monitor's rotation", [](CliArgs& a) { a.monitor->window_type.rotation = kNan; }, false},
        {"the monitor's refresh rate", [](CliArgs& a) { a.monitor->window_type.refresh_rate = -kNan; },
         false},
        {"a listed monitor's scale", [](CliArgs& a) { a.initial_rendering_monitors[1].scale_factor = -kInf; },
         false},
        {"a picked target's stale rotation",
         [](CliArgs& a) {
             a.monitor->window_type = RenderingWindowType::picked_target(true);
             a.monitor->window_type.rotation = kNan;
         },
         true},
        {"no monitor", [](CliArgs& a) { a.monitor.reset(); }, true},
        {"the largest numbers",
         [](CliArgs& a) {
             a.monitor->scale_factor = std::numeric_limits<double>::max();
             a.monitor->window_type.refresh_rate = std::numeric_limits<float>::lowest();
         },
         true},
    };
    for (const Case& c : cases) {
        CliArgs args;
        args.monitor = side_monitor();
        args.initial_rendering_monitors = {side_monitor(), side_monitor()};
        c.change(args);
        EXPECT_EQ(jsonio::all_finite(args), c.finite) << c.what;
    }
}

}  // namespace
