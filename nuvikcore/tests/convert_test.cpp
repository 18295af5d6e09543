// Every message and event variant keeps its place between the renderer's records and the
// bridge's, so the app reads the variant the renderer wrote.
#include <gtest/gtest.h>

#include "convert.hpp"

namespace {

using namespace nuvikcore;

common_qov::RenderingWindow window() {
    common_qov::RenderingWindow w;
    w.id = 5;
    w.name = "DP-3";
    w.friendly_name = "Desk";
    w.x = -10;
    w.y = 20;
    w.width = 2560;
    w.height = 1440;
    w.scale_factor = 1.5;
    w.window_type = common_qov::RenderingWindowType::picked_target(true);
    w.properties = {false, common_qov::Resolution::R2160p, common_qov::Fps::F75};
    return w;
}

TEST(Convert, EveryClientMessageKeepsItsVariant) {
    using Kind = ipc_messages::ClientMessage::Kind;
    for (std::size_t i = 0; i < ipc_messages::kClientMessageNames.size(); ++i) {
        SCOPED_TRACE(ipc_messages::kClientMessageNames[i]);
        auto kind = static_cast<Kind>(i);
        ipc_messages::ClientMessage message = ipc_messages::ClientMessage::of(kind);
        if (kind == Kind::AddDisplay) message = ipc_messages::ClientMessage::add_display(800, 600.5F);
        if (kind == Kind::RemoveDisplay) message = ipc_messages::ClientMessage::remove_display(window());
        if (kind == Kind::CopyDisplay) message = ipc_messages::ClientMessage::copy_display(window());
        auto native = convert::to_native(message);
        EXPECT_EQ(native.value.index(), i);
        if (auto* add = std::get_if<nuvik_native::client::AddDisplay>(&native.value)) {
            EXPECT_EQ(add->width, 800);
            EXPECT_EQ(add->height, 600.5);
        }
        if (auto* remove = std::get_if<nuvik_native::client::RemoveDisplay>(&native.value)) {
            EXPECT_EQ(convert::from_native(remove->window), window());
        }
    }
}

TEST(Convert, EveryServerMessageKeepsItsVariant) {
    namespace s = nuvik_native::server;
    nuvik_native::RenderingWindow w = convert::to_native(window());
    std::vector<nuvik_native::ServerMessage> messages = {
        {s::Ping{}},        {s::Pong{}},           {s::Exit{}},      {s::MoveMouseToArSpace{}},
        {s::Activate{w}},   {s::Deactivate{w}},    {s::ShowPopup{"x"}}, {s::StartCalibration{}}};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        auto message = convert::from_native(messages[i]);
        EXPECT_EQ(static_cast<std::size_t>(message.kind), i) << ipc_messages::kServerMessageNames[i];
    }
    EXPECT_EQ(convert::from_native(messages[4]).window, window());
    EXPECT_EQ(convert::from_native(messages[6]).text, "x");
}

TEST(Convert, EveryFusionEventKeepsItsVariant) {
    std::vector<ar_bridge::FusionEvent> events = {
        ar_bridge::CalibrationProgress{0.25F}, ar_bridge::CalibrationStarted{true}, ar_bridge::Calibrated{false},
        ar_bridge::GlassConnected{"A"},        ar_bridge::GlassDisconnected{"B"},   ar_bridge::UpdateImu{{1, 2, 3, 4}},
        ar_bridge::Error{"ReadError: gone"}};
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(convert::to_native(events[i]).value.index(), i);
    auto imu = std::get<nuvik_native::fusion::UpdateImu>(convert::to_native(events[5]).value);
    EXPECT_EQ(imu.quaternion.values, (std::array<float, 4>{1, 2, 3, 4}));
}

TEST(Convert, EveryDeviceKindKeepsItsPlace) {
    for (std::size_t i = 0; i < common_qov::kArDeviceTypeNames.size(); ++i) {
        common_qov::ArDeviceType type{static_cast<common_qov::ArDeviceType::Kind>(i), {}};
        if (type.kind == common_qov::ArDeviceType::Kind::Remote) type.address = "1.2.3.4:4242";
        auto native = convert::to_native(type);
        EXPECT_EQ(static_cast<std::size_t>(native.kind), i);
        EXPECT_EQ(convert::from_native(native), type);
    }
}

}  // namespace
