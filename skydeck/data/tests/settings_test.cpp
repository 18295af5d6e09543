#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "jsonio/jsonio.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/data/glass_state.hpp"
#include "skydeck/data/immersive_scene.hpp"

namespace {

using namespace skydeck::data;

constexpr std::string_view kGlassJson =
    R"({"name":"xreal_air_2","pause_3dof":false,"yaw_sensitivity":1.0,"invert_yaw":true,"pitch_sensitivity":0.5,)"
    R"("invert_pitch":false,"roll_sensitivity":1.0,"invert_roll":false,"glasses_sensitivity":0.02})";

GlassState glasses() {
    GlassState g;
    g.name = "xreal_air_2";
    g.invert_yaw = true;
    g.pitch_sensitivity = 0.5f;
    g.glasses_sensitivity = 0.02f;
    return g;
}

std::string glass_fault(std::string_view text) {
    auto r = jsonio::from_json<GlassState>(text);
    return r ? std::string("ok") : r.error().message;
}

TEST(GlassState, WritesThePersistedNineOnly) {
    GlassState g = glasses();
    g.quat = {0, 0.7071f, 0, 0.7071f};
    g.is_calibrated = true;
    g.calibration_progress = 0.5f;
    EXPECT_EQ(jsonio::to_json(g), kGlassJson);
    auto back = jsonio::from_json<GlassState>(jsonio::to_json_pretty(g));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, glasses());  // in-memory fields start at the identity and false
}

TEST(GlassState, ReadingRules) {
    std::string with_runtime(kGlassJson);
    with_runtime.insert(1, R"("quat":[1,2,3,4],"is_calibrated":true,"calibration_progress":0.3,)");
    auto r = jsonio::from_json<GlassState>(with_runtime);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, glasses());
    EXPECT_EQ(r->quat, (common_qov::Quat{0, 0, 0, 1}));
    EXPECT_FALSE(r->is_calibrated);

    std::string twice(kGlassJson);
    twice.insert(1, R"("name":"a",)");
    EXPECT_EQ(glass_fault(twice), "duplicate field `name`");
    std::string lacking(kGlassJson);
    lacking.erase(lacking.find(R"(,"glasses_sensitivity")"), 27);
    EXPECT_EQ(glass_fault(lacking), "missing field `glasses_sensitivity`");
    EXPECT_EQ(glass_fault(R"(["a",false,1,false,1,false,1,false,1])"), "ok");
    EXPECT_EQ(glass_fault(R"(["a",false,1,false,1,false,1,false])"),
              "invalid length 8, expected struct GlassState with 9 elements");
    EXPECT_EQ(glass_fault(R"(true)"), "invalid type: boolean `true`, expected struct GlassState");

    GlassState nan = glasses();
    nan.yaw_sensitivity = std::numeric_limits<float>::quiet_NaN();
    auto text = jsonio::to_json(nan);
    EXPECT_NE(text.find(R"("yaw_sensitivity":null)"), std::string::npos);
    EXPECT_EQ(glass_fault(text), "invalid type: null, expected f32");
}

TEST(GlassState, TextFormShowsAllFifteen) {
    GlassState g = glasses();
    g.calibration_progress = 0.25f;
    EXPECT_EQ(
        jsonio::to_text(g),
        "GlassState { name: \"xreal_air_2\", pause_3dof: false, yaw_sensitivity: 1.0, invert_yaw: true, "
        "pitch_sensitivity: 0.5, invert_pitch: false, roll_sensitivity: 1.0, invert_roll: false, "
        "glasses_sensitivity: 0.02, glasses_reference: Quat(0.0, 0.0, 0.0, 1.0), camera_base_rotation: "
        "Quat(0.0, 0.0, 0.0, 1.0), quat: Quat(0.0, 0.0, 0.0, 1.0), is_calibrated: false, is_calibrating: "
        "false, calibration_progress: Some(0.25) }");
}

TEST(AppSettings, JsonForms) {
    AppSettings s;
    s.menu_position = {10.5f, -3};
    EXPECT_EQ(jsonio::to_json(s),
              R"({"menu_position":[10.5,-3.0],"camera_fov_angle":45.0,"show_system_info":false})");
    EXPECT_EQ(jsonio::to_json_pretty(s),
              "{\n  \"menu_position\": [\n    10.5,\n    -3.0\n  ],\n  \"camera_fov_angle\": 45.0,\n"
              "  \"show_system_info\": false\n}");
    auto read = jsonio::from_json<AppSettings>(
        R"({"show_system_info":true,"camera_fov_angle":45,"menu_position":[0,0]})");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->camera_fov_angle, 45.0f);
    EXPECT_EQ(jsonio::to_json(*read),
              R"({"menu_position":[0.0,0.0],"camera_fov_angle":45.0,"show_system_info":true})");
    auto fault = [](std::string_view t) { return jsonio::from_json<AppSettings>(t).error().message; };
    EXPECT_EQ(fault(R"({"menu_position":[1],"camera_fov_angle":1,"show_system_info":true})"),
              "invalid length 1, expected a tuple of size 2");
    EXPECT_EQ(fault(R"({"menu_position":{},"camera_fov_angle":1,"show_system_info":true})"),
              "invalid type: map, expected a tuple of size 2");
    EXPECT_EQ(fault(R"({"menu_position":[1,2,3],"camera_fov_angle":1,"show_system_info":true})"),
              "trailing characters");
    EXPECT_EQ(fault(R"([[1,2],3])"), "invalid length 2, expected struct AppSettings with 3 elements");
}

TEST(ImmersiveScene, MapOfTransforms) {
    EXPECT_EQ(jsonio::to_json_pretty(ImmersiveScene{}), "{}");
    EXPECT_TRUE(jsonio::from_json<ImmersiveScene>("{}")->empty());
    EXPECT_EQ(jsonio::from_json<ImmersiveScene>("[]").error().message,
              "invalid type: sequence, expected a map");
    ImmersiveScene scene;
    scene["Space"].scale = {10, 10, 10};
    scene["Beach"].translation = {0, -1, 0};
    auto back = jsonio::from_json<ImmersiveScene>(jsonio::to_json_pretty(scene));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, scene);
    EXPECT_EQ(jsonio::to_json(ImmersiveScene{{"S", {}}}),
              R"({"S":{"translation":[0.0,0.0,0.0],"rotation":[0.0,0.0,0.0,1.0],"scale":[1.0,1.0,1.0]}})");
    auto twice = jsonio::from_json<ImmersiveScene>(
        R"({"S":{"translation":[1,1,1],"rotation":[0,0,0,1],"scale":[1,1,1]},"S":[[2,2,2],[0,0,0,1],[1,1,1]]})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->at("S").translation, (common_qov::Vec3{2, 2, 2}));
}

}  // namespace
