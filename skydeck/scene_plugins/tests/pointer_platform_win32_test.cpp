// Where a window's client area lies within its captured picture, against real windows (under
// Wine here): the capture takes a window with its frame, so a click's position is shifted by the
// frame's left border and top (border and title bar).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

#include "skydeck/scene_plugins/screens/pointer_platform.hpp"

namespace skydeck::screens {
namespace {

struct Frame {
    const char* name;
    DWORD style;
    DWORD ex_style;
};
void PrintTo(const Frame& frame, std::ostream* out) {
    *out << frame.name;
}

// The client area's corner within the window's rectangle, as the system lays out such a frame.
glm::ivec2 frame_insets(const Frame& frame) {
    RECT r{0, 0, 0, 0};
    EXPECT_TRUE(AdjustWindowRectEx(&r, frame.style, FALSE, frame.ex_style));
    return {-r.left, -r.top};
}

class PointerPlatformWindows : public ::testing::TestWithParam<Frame> {};

TEST_P(PointerPlatformWindows, ClientAreaStartsInsideTheFrame) {
    const Frame& frame = GetParam();
    HWND window = CreateWindowExW(frame.ex_style, L"STATIC", L"pointer platform", frame.style, 120, 80, 640,
                                  360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // Window ids are the handle's value; handles fit in 32 bits.
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    EXPECT_EQ(platform_client_area_origin(id), frame_insets(frame));
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Frames, PointerPlatformWindows,
                         ::testing::Values(Frame{"Borderless", WS_POPUP, 0},
                                           Frame{"ThinBorder", WS_POPUP | WS_BORDER, 0},
                                           Frame{"TitleAndSizingBorder", WS_OVERLAPPEDWINDOW, 0},
                                           Frame{"ToolWindow", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW}),
                         [](const auto& frame) { return std::string(frame.param.name); });

TEST(PointerPlatform, AWindowThatIsGoneHasNoOffset) {
    HWND window = CreateWindowExW(0, L"STATIC", L"gone", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const auto id = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    DestroyWindow(window);
    EXPECT_EQ(platform_client_area_origin(id), glm::ivec2(0, 0));
}

TEST(PointerPlatform, TheVirtualScreenStartsAtTheLeftmostTopmostMonitor) {
    RECT bounds{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT monitor, LPARAM data) -> BOOL {
            RECT& b = *reinterpret_cast<RECT*>(data);
            b.left = std::min(b.left, monitor->left);
            b.top = std::min(b.top, monitor->top);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&bounds));
    ASSERT_NE(bounds.left, INT_MAX);
    EXPECT_EQ(platform_virtual_screen_origin(), glm::ivec2(bounds.left, bounds.top));
}

}  // namespace
}  // namespace skydeck::screens
