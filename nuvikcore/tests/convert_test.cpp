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
        if (auto* add = std::get_if<records::client::AddDisplay>(&native.value)) {
            EXPECT_EQ(add->width, 800);
            EXPECT_EQ(add->height, 600.5);
        }
        if (auto* remove = std::get_if<records::client::RemoveDisplay>(&native.value)) {
            EXPECT_EQ(convert::from_native(remove->window), window());
        }
    }
}

TEST(Convert, EveryServerMessageKeepsItsVariant) {
    namespace s = records::server;
    records::RenderingWindow w = convert::to_native(window());
    std::vector<records::ServerMessage> messages = {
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
    auto imu = std::get<records::fusion::UpdateImu>(convert::to_native(events[5]).value);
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

// The conversion pairs the two records' fields by their order: distinct values in every field
// show a pairing that slipped.
TEST(Convert, EveryFieldKeepsItsValueBothWays) {
    common_qov::RenderingWindow display = window();
    display.window_type = common_qov::RenderingWindowType::display(90, 59.94F, true);
    display.properties = {true, common_qov::Resolution::R480p, common_qov::Fps::F120};
    for (const auto& w : {window(), display}) EXPECT_EQ(convert::from_native(convert::to_native(w)), w);

    auto native = convert::to_native(display);
    EXPECT_EQ(native.id, 5u);
    EXPECT_EQ(native.friendly_name, "Desk");
    EXPECT_EQ(native.x, -10);
    EXPECT_EQ(native.y, 20);
    EXPECT_EQ(native.scale_factor, 1.5);
    auto type = std::get<records::RenderingWindowDisplay>(native.window_type.value);
    EXPECT_EQ(type.rotation, 90);
    EXPECT_EQ(type.refresh_rate, static_cast<double>(59.94F));
    EXPECT_TRUE(type.is_primary);
    EXPECT_TRUE(native.properties.enabled);
    EXPECT_EQ(native.properties.capture_resolution, records::Resolution::R480p);
    EXPECT_EQ(native.properties.capture_fps, records::Fps::F120);

    records::CliArgs args;
    args.monitor = convert::to_native(display);
    args.ar_device = records::ArDeviceType::remote("10.0.0.9:7");
    args.fixed_row_column = std::pair{2, 3};
    args.initial_rendering_monitors = {convert::to_native(window()), convert::to_native(display)};
    args.ar_space_display_setup = "Desk layout";
    args.immersive_assets = {{"Lake", "/tmp/lake.glb"}};
    auto cli = convert::from_native(args);
    EXPECT_EQ(cli.monitor, display);
    EXPECT_EQ(cli.ar_device, common_qov::ArDeviceType::remote("10.0.0.9:7"));
    EXPECT_EQ(cli.fixed_row_column, (std::pair{2, 3}));
    EXPECT_EQ(cli.initial_rendering_monitors, (std::vector{window(), display}));
    EXPECT_EQ(cli.ar_space_display_setup, "Desk layout");
    EXPECT_EQ(cli.immersive_assets, (std::vector<common_qov::ImmersiveAsset>{{"Lake", "/tmp/lake.glb"}}));

    auto event = convert::to_native(ar_bridge::FusionEvent{ar_bridge::GlassConnected{"XREAL One"}});
    EXPECT_EQ(std::get<records::fusion::GlassConnected>(event.value).name, "XREAL One");
    auto progress = convert::to_native(ar_bridge::FusionEvent{ar_bridge::CalibrationProgress{0.75F}});
    EXPECT_EQ(std::get<records::fusion::CalibrationProgress>(progress.value).progress, 0.75);
}

}  // namespace
