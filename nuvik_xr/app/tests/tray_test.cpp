// The tray's events: presses on the icon and the "Show" item bring the window.
#include <gtest/gtest.h>

#include "services/tray_service.hpp"

namespace {

TEST(Tray, LeftAndRightPressesAndShowBringTheWindowNothingElseDoes) {
    int taps = 0;
    nvx::TrayService tray([&] { ++taps; });
    const std::pair<QSystemTrayIcon::ActivationReason, int> presses[] = {{QSystemTrayIcon::Trigger, 1},
                                                                         {QSystemTrayIcon::Context, 1},
                                                                         {QSystemTrayIcon::DoubleClick, 0},
                                                                         {QSystemTrayIcon::MiddleClick, 0},
                                                                         {QSystemTrayIcon::Unknown, 0}};
    for (auto [reason, expected] : presses) {
        taps = 0;
        tray.onTrayEvent(reason);
        EXPECT_EQ(taps, expected) << reason;
    }
    taps = 0;
    tray.onMenuItem("show", "Show");
    tray.onMenuItem("quit", "Quit");
    tray.onMenuItem("", "");
    EXPECT_EQ(taps, 1);
}

}  // namespace
