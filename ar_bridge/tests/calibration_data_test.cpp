#include "ar_bridge/calibration_data.hpp"

#include <gtest/gtest.h>

#include "jsonio/jsonio.hpp"

using ar_bridge::CalibrationData;

TEST(CalibrationData, PrettyFormHasTheFourKeysInOrder) {
    CalibrationData data;
    data.gyro_bias = {0.5F, -1.0F, 0.0F};
    EXPECT_EQ(jsonio::to_json_pretty(data),
              "{\n  \"gyro_bias\": [\n    0.5,\n    -1.0,\n    0.0\n  ],\n"
              "  \"accel_bias\": [\n    0.0,\n    0.0,\n    0.0\n  ],\n"
              "  \"mag_bias\": [\n    0.0,\n    0.0,\n    0.0\n  ],\n"
              "  \"quat_bias\": [\n    0.0,\n    0.0,\n    0.0,\n    1.0\n  ]\n}");
    EXPECT_EQ(jsonio::from_json<CalibrationData>(jsonio::to_json_pretty(data)).value(), data);
}

TEST(CalibrationData, ReadingRules) {
    const std::string all =
        R"("gyro_bias":[1,2,3],"accel_bias":[4,5,6],"mag_bias":[7,8,9],"quat_bias":[0,0,0.5,1])";
    CalibrationData expected{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 0, 0.5F, 1}};
    EXPECT_EQ(jsonio::from_json<CalibrationData>("{" + all + "}").value(), expected);
    EXPECT_EQ(jsonio::from_json<CalibrationData>("{\"other\":true," + all + "}").value(), expected);
    EXPECT_EQ(jsonio::from_json<CalibrationData>("[[1,2,3],[4,5,6],[7,8,9],[0,0,0.5,1]]").value(), expected);

    auto missing = jsonio::from_json<CalibrationData>(
        R"({"gyro_bias":[1,2,3],"accel_bias":[4,5,6],"quat_bias":[0,0,0,1]})");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("missing field `mag_bias`"), std::string::npos);
    auto repeated = jsonio::from_json<CalibrationData>("{" + all + ",\"gyro_bias\":[0,0,0]}");
    ASSERT_FALSE(repeated);
    EXPECT_NE(repeated.error().message.find("duplicate field `gyro_bias`"), std::string::npos);
    EXPECT_FALSE(jsonio::from_json<CalibrationData>(
        R"({"gyro_bias":[1,2],"accel_bias":[4,5,6],"mag_bias":[7,8,9],"quat_bias":[0,0,0,1]})"));
}

TEST(CalibrationData, ModelKeyNamesTheFile) {
    EXPECT_EQ(ar_bridge::model_key("XREAL Air 2 Pro"), "xreal_air_2_pro");
    EXPECT_EQ(ar_bridge::model_key("Xreal OnePro"), "xreal_onepro");
    EXPECT_EQ(ar_bridge::calibration_resource_name("Viture Luma Pro"), "calibration_data_viture_luma_pro");
}
