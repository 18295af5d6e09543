#include "ar_bridge/fusion_event.hpp"

#include <gtest/gtest.h>

#include <limits>

using namespace ar_bridge;

TEST(FusionEventText, EveryVariantInItsLogForm) {
    const struct {
        FusionEvent event;
        std::string text;
    } cases[] = {
        {CalibrationProgress{0.5F}, "CalibrationProgress(0.5)"},
        {CalibrationProgress{1.0F}, "CalibrationProgress(1.0)"},
        {CalibrationProgress{0.1F}, "CalibrationProgress(0.1)"},
        {CalibrationStarted{true}, "CalibrationStarted(true)"},
        {Calibrated{false}, "Calibrated(false)"},
        {GlassConnected{"XREAL Air"}, "GlassConnected(\"XREAL Air\")"},
        {GlassDisconnected{"a\"b\\c\n"}, "GlassDisconnected(\"a\\\"b\\\\c\\n\")"},
        {UpdateImu{Quat::identity()}, "UpdateImu([0.0, 0.0, 0.0, 1.0])"},
        {UpdateImu{{-0.25F, 1e-5F, std::numeric_limits<float>::quiet_NaN(), 2.0F}},
         "UpdateImu([-0.25, 1e-5, NaN, 2.0])"},
        {Error{"GlassesError: Glasses not found"}, "Error(\"GlassesError: Glasses not found\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_text(c.event), c.text);
}

TEST(FusionEventText, CommandsByName) {
    EXPECT_EQ(to_text(FusionCommand::StartCalibration), "StartCalibration");
    EXPECT_EQ(to_text(FusionCommand::StopCalibration), "StopCalibration");
    EXPECT_EQ(to_text(FusionCommand::ResetCalibration), "ResetCalibration");
    EXPECT_EQ(to_text(FusionCommand::Shutdown), "Shutdown");
}

TEST(FusionEventText, VariantOrderIsTheEventOrder) {
    EXPECT_EQ(FusionEvent(CalibrationProgress{}).index(), 0u);
    EXPECT_EQ(FusionEvent(GlassConnected{}).index(), 3u);
    EXPECT_EQ(FusionEvent(UpdateImu{}).index(), 5u);
    EXPECT_EQ(FusionEvent(Error{}).index(), 6u);
}
