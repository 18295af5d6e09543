#include "records/bridge.hpp"
#include "records/testing/rendering_window.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace records;

RenderingWindow window(std::uint32_t id) {
    return samples::window(id).named("DP-1", "Monitor").sized(2560, 1440).display(0, 60, true);
}

TEST(Records, TextFormsOfMessages) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {bridge_text(ClientMessage::of(ClientMessage::Kind::Ping)), "ClientMessage.ping()"},
        {bridge_text(ClientMessage::of(ClientMessage::Kind::Connected)), "ClientMessage.connected()"},
        {bridge_text(ClientMessage::of(ClientMessage::Kind::Disconnected)), "ClientMessage.disconnected()"},
        {bridge_text(ClientMessage::add_display(2560, 1440)),
         "ClientMessage.addDisplay(field0: 2560.0, field1: 1440.0)"},
        {bridge_text(ClientMessage::add_display(1920.5, 0.1f)),
         "ClientMessage.addDisplay(field0: 1920.5, field1: 0.10000000149011612)"},
        {bridge_text(ClientMessage::of(ClientMessage::Kind::RemoveAllDisplays)),
         "ClientMessage.removeAllDisplays()"},
        {bridge_text(ClientMessage::remove_display(window(1))),
         "ClientMessage.removeDisplay(field0: Instance of 'RenderingWindow')"},
        {bridge_text(ClientMessage::copy_display(window(1))),
         "ClientMessage.copyDisplay(field0: Instance of 'RenderingWindow')"},
        {bridge_text(ClientMessage::of(ClientMessage::Kind::BringAppToCurrentDisplay)),
         "ClientMessage.bringAppToCurrentDisplay()"},
        {bridge_text(ClientMessage::of(ClientMessage::Kind::CalibrationStarted)),
         "ClientMessage.calibrationStarted()"},
        {bridge_text(ClientMessage::of(ClientMessage::Kind::CalibrationComplete)),
         "ClientMessage.calibrationComplete()"},
        {bridge_text(ServerMessage::activate(window(1))),
         "ServerMessage.activate(field0: Instance of 'RenderingWindow')"},
        {bridge_text(ServerMessage::show_popup("Hi")), "ServerMessage.showPopup(field0: Hi)"},
        {bridge_text(ServerMessage::of(ServerMessage::Kind::MoveMouseToArSpace)),
         "ServerMessage.moveMouseToArSpace()"},
        {bridge_text(FusionEvent{fusion::CalibrationProgress{0.25}}),
         "FusionEvent.calibrationProgress(field0: 0.25)"},
        {bridge_text(FusionEvent{fusion::Calibrated{true}}), "FusionEvent.calibrated(field0: true)"},
        {bridge_text(FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}),
         "FusionEvent.updateImu(field0: [0.0, 0.0, 0.0, 1.0])"},
        {bridge_text(ArDeviceType::remote("10.0.0.2:5000")), "ArDeviceType.remote(field0: 10.0.0.2:5000)"},
        {bridge_text(ArDeviceType{ArDeviceType::Kind::XrealOne, {}}), "ArDeviceType.xrealOne()"},
        {bridge_text(RenderingWindowType::display(90, 59.5, false)),
         "RenderingWindowType.display(rotation: 90.0, refreshRate: 59.5, isPrimary: false)"},
        {bridge_text(RenderingWindowType::picked_target(true)),
         "RenderingWindowType.pickedTarget(isWindow: true)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Records, NumbersPrintShortestWithAWholeMark) {
    EXPECT_EQ(number_text(2560), "2560.0");
    EXPECT_EQ(number_text(-0.5), "-0.5");
    EXPECT_EQ(number_text(0), "0.0");
    EXPECT_EQ(number_text(59.94), "59.94");
    EXPECT_EQ(number_text(1e21), "1e+21");
}

TEST(Records, EqualityComparesEveryField) {
    ArDevice a{"id", "XREAL Air", "XREAL", 0x3318, 0x0424, {ArDeviceType::Kind::Xreal, {}}};
    ArDevice b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<ArDevice>{}(a), std::hash<ArDevice>{}(b));
    b.productId = 0x0428;
    EXPECT_NE(a, b);
    b = a;
    b.deviceType = ArDeviceType::remote("1.2.3.4:5");
    EXPECT_NE(a, b);

    EXPECT_EQ(ArDeviceType::remote("a:1"), ArDeviceType::remote("a:1"));
    EXPECT_NE(ArDeviceType::remote("a:1"), ArDeviceType::remote("a:2"));
    EXPECT_NE((ArDeviceType{ArDeviceType::Kind::Virtual, {}}), ArDeviceType::remote(""));

    auto w = window(3);
    auto changed = w;
    changed.properties.capture_fps = Fps::F90;
    EXPECT_NE(w, changed);
    changed = w;
    changed.window_type = RenderingWindowType::picked_target(true);
    EXPECT_NE(w, changed);

    EXPECT_EQ((FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}),
              (FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}));
    EXPECT_NE((FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}),
              (FusionEvent{fusion::UpdateImu{{{0, 0, 1, 0}}}}));
    EXPECT_NE((ClientMessage::of(ClientMessage::Kind::CalibrationStarted)),
              (ClientMessage::of(ClientMessage::Kind::CalibrationComplete)));
    EXPECT_EQ((ClientMessage::remove_display(w)), (ClientMessage::remove_display(window(3))));
}

TEST(Records, HashesServeSetsOfValues) {
    std::unordered_set<ClientMessage> messages{{ClientMessage::of(ClientMessage::Kind::Ping)},
                                               {ClientMessage::of(ClientMessage::Kind::Ping)},
                                               {ClientMessage::add_display(1, 2)},
                                               {ClientMessage::add_display(1, 2)},
                                               {ClientMessage::add_display(2, 1)},
                                               {ClientMessage::copy_display(window(1))},
                                               {ClientMessage::copy_display(window(1))}};
    EXPECT_EQ(messages.size(), 4u);
    std::unordered_set<RenderingWindow> windows{window(1), window(1), window(2)};
    EXPECT_EQ(windows.size(), 2u);
}

}  // namespace
