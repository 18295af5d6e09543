#include <gtest/gtest.h>

#include <string>

#include "common_qov/data/ar_space_display_setup.hpp"
#include "jsonio/jsonio.hpp"
#include "records/testing/read_fault.hpp"
#include "records/testing/rendering_window.hpp"

using records::samples::read_fault;

namespace {

using namespace common_qov;
using namespace records;

RenderingWindow monitor() {
    return samples::window(1).named("D1", "Main").sized(1920, 1080).display(0, 60, true);
}

ArDisplaySetupState desk_screen() {
    ArDisplaySetupState s;
    s.transform.translation = {-2.5f, 0, -5};
    s.rendering_window = monitor();
    s.curvature = 0.25f;
    return s;
}

constexpr std::string_view kStateJson =
    R"({"transform":{"translation":[-2.5,0.0,-5.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0]},)"
    R"("rendering_window":{"id":1,"name":"D1","friendly_name":"Main","x":0,"y":0,"width":1920,"height":1080,)"
    R"("scale_factor":1.0,"window_type":{"Display":{"rotation":0.0,"refresh_rate":60.0,"is_primary":true}},)"
    R"("properties":{"enabled":true,"capture_resolution":"R1080p","capture_fps":"F60"}},"curvature":0.25})";

TEST(DisplaySetup, DefaultFileIsThreeLines) {
    EXPECT_EQ(jsonio::to_json_pretty(ArSpaceDisplaySetup{}), "{\n  \"setups\": {}\n}");
    EXPECT_EQ(jsonio::to_json(ArSpaceDisplaySetup{}), R"({"setups":{}})");
    auto empty = jsonio::from_json<ArSpaceDisplaySetup>(R"({"setups":{}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->setups.empty());
}

TEST(DisplaySetup, WorkedExampleIsByteExact) {
    ArSpaceDisplaySetup setup;
    setup.setups["Desk"] = {desk_screen()};
    EXPECT_EQ(jsonio::to_json_pretty(setup),
              "{\n"
              "  \"setups\": {\n"
              "    \"Desk\": [\n"
              "      {\n"
              "        \"transform\": {\n"
              "          \"translation\": [\n"
              "            -2.5,\n"
              "            0.0,\n"
              "            -5.0\n"
              "          ],\n"
              "          \"rotation\": [\n"
              "            0.0,\n"
              "            0.0,\n"
              "            0.0,\n"
              "            1.0\n"
              "          ],\n"
              "          \"scale\": [\n"
              "            1.0,\n"
              "            1.0,\n"
              "            1.0\n"
              "          ]\n"
              "        },\n"
              "        \"rendering_window\": {\n"
              "          \"id\": 1,\n"
              "          \"name\": \"D1\",\n"
              "          \"friendly_name\": \"Main\",\n"
              "          \"x\": 0,\n"
              "          \"y\": 0,\n"
              "          \"width\": 1920,\n"
              "          \"height\": 1080,\n"
              "          \"scale_factor\": 1.0,\n"
              "          \"window_type\": {\n"
              "            \"Display\": {\n"
              "              \"rotation\": 0.0,\n"
              "              \"refresh_rate\": 60.0,\n"
              "              \"is_primary\": true\n"
              "            }\n"
              "          },\n"
              "          \"properties\": {\n"
              "            \"enabled\": true,\n"
              "            \"capture_resolution\": \"R1080p\",\n"
              "            \"capture_fps\": \"F60\"\n"
              "          }\n"
              "        },\n"
              "        \"curvature\": 0.25\n"
              "      }\n"
              "    ]\n"
              "  }\n"
              "}");
    EXPECT_EQ(jsonio::to_json(setup), "{\"setups\":{\"Desk\":[" + std::string(kStateJson) + "]}}");
    EXPECT_EQ(*jsonio::from_json<ArSpaceDisplaySetup>(jsonio::to_json_pretty(setup)), setup);
}

TEST(DisplaySetup, ManyLayoutsReadBackWhateverTheirOrder) {
    ArSpaceDisplaySetup setup;
    for (int i = 0; i < 20; ++i) setup.setups["layout " + std::to_string(i)] = {desk_screen(), desk_screen()};
    auto back = jsonio::from_json<ArSpaceDisplaySetup>(jsonio::to_json(setup));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, setup);
}

TEST(DisplaySetup, ReadingRules) {
    const std::string state(kStateJson);
    auto layout = [](const std::string& s) { return R"({"setups":{"Desk":[)" + s + "]}}"; };
    auto replace = [&](std::string_view from, std::string_view to) {
        std::string s = state;
        s.replace(s.find(from), from.size(), to);
        return layout(s);
    };
    struct Case {
        std::string text;
        std::string_view fault;
    };
    const std::string window =
        state.substr(state.find("{\"id\""), state.find(",\"curvature\"") - state.find("{\"id\""));
    const Case cases[] = {
        {layout(state), "ok"},
        {R"({})", "missing field `setups`"},
        {replace(",\"curvature\":0.25", ""), "missing field `curvature`"},
        {layout(R"([{"translation":[0,0,0],"rotation":[0,0,0,1],"scale":[1,1,1]},)" + window + ",0.25]"),
         "ok"},
        {layout(R"([{"translation":[0,0,0],"rotation":[0,0,0,1],"scale":[1,1,1]},)" + window + "]"),
         "invalid length 2, expected struct ArDisplaySetupState with 3 elements"},
        {replace("\"curvature\"", "\"other\":{\"a\":1},\"curvature\""), "ok"},
        {replace("\"scale\"", "\"skew\":[1],\"scale\""), "ok"},
        {R"({"version":3,"setups":{}})", "ok"},
        {replace("[0.0,0.0,0.0,1.0]", "[0,0,0]"), "invalid length 3, expected struct Quat with 4 elements"},
        {replace("[-2.5,0.0,-5.0]", "[1,2,3,4]"), "trailing characters"},
        {replace("0.25}", "1}"), "ok"},
        {replace("0.25}", "null}"), "invalid type: null, expected f32"},
        {R"({"setups":[]})", "invalid type: sequence, expected a map"},
        {R"({"setups":{"Desk":{}}})", "invalid type: map, expected a sequence"},
        {R"([{}])", "ok"},
        {R"([])", "invalid length 0, expected struct ArSpaceDisplaySetup with 1 element"},
        {R"(null)", "invalid type: null, expected struct ArSpaceDisplaySetup"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_fault<ArSpaceDisplaySetup>(c.text), c.fault) << c.text;
}

TEST(DisplaySetup, RotationIsTakenAsWritten) {
    std::string text(kStateJson);
    text.replace(text.find("[0.0,0.0,0.0,1.0]"), 17, "[0,0,0,2]");
    auto s = jsonio::from_json<ArDisplaySetupState>(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->transform.rotation, (Quat{0, 0, 0, 2}));
}

TEST(DisplaySetup, RepeatedLayoutNameKeepsTheLaterList) {
    std::string state(kStateJson);
    auto r = jsonio::from_json<ArSpaceDisplaySetup>(R"({"setups":{"A":[)" + state + "," + state +
                                                    R"(],"A":[)" + state + "]}}");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->setups.size(), 1U);
    EXPECT_EQ(r->setups.at("A").size(), 1U);
}

}  // namespace
