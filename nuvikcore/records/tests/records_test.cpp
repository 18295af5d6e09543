#include "nuvikcore/records.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace {

using namespace nuvikcore::records;

RenderingWindow window(std::uint32_t id) {
    RenderingWindow w;
    w.id = id;
    w.name = "DP-1";
    w.friendly_name = "Monitor";
    w.width = 2560;
    w.height = 1440;
    w.window_type.value = RenderingWindowType::Display{0, 60, true};
    return w;
}

TEST(Records, TextFormsOfMessages) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {to_string(ClientMessage{client::Ping{}}), "ClientMessage.ping()"},
        {to_string(ClientMessage{client::Connected{}}), "ClientMessage.connected()"},
        {to_string(ClientMessage{client::Disconnected{}}), "ClientMessage.disconnected()"},
        {to_string(ClientMessage{client::AddDisplay{2560, 1440}}),
         "ClientMessage.addDisplay(field0: 2560.0, field1: 1440.0)"},
        {to_string(ClientMessage{client::AddDisplay{1920.5, 0.1f}}),
         "ClientMessage.addDisplay(field0: 1920.5, field1: 0.10000000149011612)"},
        {to_string(ClientMessage{client::RemoveAllDisplays{}}), "ClientMessage.removeAllDisplays()"},
        {to_string(ClientMessage{client::RemoveDisplay{window(1)}}),
         "ClientMessage.removeDisplay(field0: Instance of 'RenderingWindow')"},
        {to_string(ClientMessage{client::CopyDisplay{window(1)}}),
         "ClientMessage.copyDisplay(field0: Instance of 'RenderingWindow')"},
        {to_string(ClientMessage{client::BringAppToCurrentDisplay{}}), "ClientMessage.bringAppToCurrentDisplay()"},
        {to_string(ClientMessage{client::CalibrationStarted{}}), "ClientMessage.calibrationStarted()"},
        {to_string(ClientMessage{client::CalibrationComplete{}}), "ClientMessage.calibrationComplete()"},
        {to_string(ServerMessage{server::Activate{window(1)}}),
         "ServerMessage.activate(field0: Instance of 'RenderingWindow')"},
        {to_string(ServerMessage{server::ShowPopup{"Hi"}}), "ServerMessage.showPopup(field0: Hi)"},
        {to_string(ServerMessage{server::MoveMouseToArSpace{}}), "ServerMessage.moveMouseToArSpace()"},
        {to_string(FusionEvent{fusion::CalibrationProgress{0.25}}), "FusionEvent.calibrationProgress(field0: 0.25)"},
        {to_string(FusionEvent{fusion::Calibrated{true}}), "FusionEvent.calibrated(field0: true)"},
        {to_string(FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}), "FusionEvent.updateImu(field0: [0.0, 0.0, 0.0, 1.0])"},
        {to_string(ArDeviceType::remote("10.0.0.2:5000")), "ArDeviceType.remote(field0: 10.0.0.2:5000)"},
        {to_string(ArDeviceType{ArDeviceType::Kind::XrealOne, {}}), "ArDeviceType.xrealOne()"},
        {to_string(RenderingWindowType{RenderingWindowType::Display{90, 59.5, false}}),
         "RenderingWindowType.display(rotation: 90.0, refreshRate: 59.5, isPrimary: false)"},
        {to_string(RenderingWindowType{RenderingWindowType::PickedTarget{true}}),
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
    changed.window_type.value = RenderingWindowType::PickedTarget{true};
    EXPECT_NE(w, changed);

    EXPECT_EQ((FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}), (FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}));
    EXPECT_NE((FusionEvent{fusion::UpdateImu{{{0, 0, 0, 1}}}}), (FusionEvent{fusion::UpdateImu{{{0, 0, 1, 0}}}}));
    EXPECT_NE((ClientMessage{client::CalibrationStarted{}}), (ClientMessage{client::CalibrationComplete{}}));
    EXPECT_EQ((ClientMessage{client::RemoveDisplay{w}}), (ClientMessage{client::RemoveDisplay{window(3)}}));
}

TEST(Records, HashesServeSetsOfValues) {
    std::unordered_set<ClientMessage> messages{{client::Ping{}}, {client::Ping{}}, {client::AddDisplay{1, 2}},
                                               {client::AddDisplay{1, 2}}, {client::AddDisplay{2, 1}},
                                               {client::CopyDisplay{window(1)}}, {client::CopyDisplay{window(1)}}};
    EXPECT_EQ(messages.size(), 4u);
    std::unordered_set<RenderingWindow> windows{window(1), window(1), window(2)};
    EXPECT_EQ(windows.size(), 2u);
}

}  // namespace
