// Placing the window on the display under the cursor.
#include <gtest/gtest.h>

#include "foundation/window_utils.hpp"

namespace {

using nvx::DisplayInfo;

DisplayInfo display(const char* name, double x, double y, double w, double h, double taskbar = 0) {
    return {name, name, QSizeF(w, h), QPointF(x, y), QSizeF(w, h - taskbar)};
}

struct Case {
    const char* what;
    std::vector<DisplayInfo> displays;
    QPointF cursor;
    QPointF expected;
};

TEST(WindowPlacement, CentresTheWindowOnTheChosenDisplaysWorkArea) {
    const QSizeF window(800, 600);
    auto a = display("A", 0, 0, 1920, 1080, 40);
    auto b = display("B", 1920, 0, 2560, 1440, 40);
    auto c = display("C", 4480, 0, 1920, 1080);
    auto far = display("Far", 10000, 0, 1000, 1000);
    const Case cases[] = {
        {"cursor on the second of three", {a, b, c}, {2000, 500}, {1920 + 1280 - 400, 700 - 300}},
        {"right edge belongs to the next display", {a, b, c}, {1920, 10}, {1920 + 1280 - 400, 700 - 300}},
        {"in a gap: nearest centre", {a, far}, {8000, 500}, {10000 + 500 - 400, 500 - 300}},
        {"in a gap, one display: the primary", {b}, {-100, -100}, {960 - 400, 520 - 300}},
        {"window larger than the work area",
         {display("S", 0, 0, 640, 480)},
         {10, 10},
         {320 - 400, 240 - 300}},
    };
    for (const auto& c_ : cases) {
        DisplayInfo primary = c_.displays.size() == 1 && c_.cursor.x() < 0 ? a : c_.displays.front();
        EXPECT_EQ(nvx::windowPositionFor(window, primary, c_.displays, c_.cursor), c_.expected) << c_.what;
    }
}

TEST(WindowPlacement, OnATieTheFirstDisplayInListOrderWins) {
    auto left = display("L", 0, 0, 1000, 1000);
    auto right = display("R", 2000, 0, 1000, 1000);
    // (1500, 500) is 1000 from both centres.
    EXPECT_EQ(nvx::windowPositionFor(QSizeF(100, 100), right, {left, right}, {1500, 500}), QPointF(450, 450));
    EXPECT_EQ(nvx::windowPositionFor(QSizeF(100, 100), left, {right, left}, {1500, 500}), QPointF(2450, 450));
}

TEST(WindowPlacement, ADisplayWithoutAWorkAreaUsesItsFullSizeAtTheOrigin) {
    DisplayInfo bare{"X", "X", QSizeF(1000, 800), std::nullopt, std::nullopt};
    EXPECT_EQ(nvx::windowPositionFor(QSizeF(200, 200), bare, {bare}, {10, 10}), QPointF(400, 300));
}

}  // namespace
