// Head tracking's service over a scripted bridge worker: commands reach the worker, events the
// stream, in order, also those sent before the stream was opened.
#include <gtest/gtest.h>

#include <mutex>

#include "ar_bridge_service.hpp"
#include "nuvikcore/replies.hpp"
#include "posts.hpp"
#include "records/bridge.hpp"

namespace {

TEST(ArBridgeService, CommandsReachTheWorkerAndItsEventsTheStreamInOrder) {
    nuvikcore::testing::Posts posts;
    ASSERT_TRUE(nuvikcore::host().install(posts.host()));

    auto [command_tx, command_rx] = base::bounded<ar_bridge::FusionCommand>(ar_bridge::kCommandCapacity);
    auto [event_tx, event_rx] = base::bounded<ar_bridge::FusionEvent>(ar_bridge::kEventCapacity);
    std::optional<::records::ArDeviceType> opened;
    auto bridge =
        std::make_optional(ar_bridge::ArBridge::from_channels(std::move(command_tx), std::move(event_rx)));
    {
        nuvikcore::ArBridgeService service([&](const ::records::ArDeviceType& kind) {
            opened = kind;
            return std::move(*bridge);
        });
        EXPECT_FALSE(service.command(ar_bridge::FusionCommand::StartCalibration));

        service.start_driver(::records::ArDeviceType::of(::records::ArDeviceType::Kind::Viture));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->kind, ::records::ArDeviceType::Kind::Viture);
        ASSERT_TRUE(event_tx.send(ar_bridge::GlassConnected{"Viture Pro"}));  // before anyone listens
        ASSERT_TRUE(event_tx.send(ar_bridge::Calibrated{true}));
        // The pump holds both until the stream opens.
        for (int i = 0; i < 5000 && service.pending_items() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(service.pending_items(), 2u);
        service.set_sink(5);
        ASSERT_TRUE(event_tx.send(ar_bridge::UpdateImu{ar_bridge::Quat{0.1F, 0.2F, 0.3F, 0.9F}}));
        ASSERT_TRUE(event_tx.send(ar_bridge::CalibrationProgress{0.25F}));
        ASSERT_TRUE(event_tx.send(ar_bridge::CalibrationStarted{true}));
        ASSERT_TRUE(event_tx.send(ar_bridge::Error{"ReadError: gone"}));

        for (auto command :
             {ar_bridge::FusionCommand::StartCalibration, ar_bridge::FusionCommand::StopCalibration,
              ar_bridge::FusionCommand::ResetCalibration}) {
            ASSERT_TRUE(service.command(command));
            auto got = command_rx.recv();
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, command);
        }
        service.stop_driver();
        auto shutdown = command_rx.recv();
        ASSERT_TRUE(shutdown);
        EXPECT_EQ(*shutdown, ar_bridge::FusionCommand::Shutdown);
        ASSERT_TRUE(event_tx.send(ar_bridge::GlassDisconnected{"Viture Pro"}));

        // Every kind of event crosses as its own alternative with its value.
        auto events = posts.wait_for<records::FusionEvent>(7);
        namespace f = records::fusion;
        ASSERT_EQ(events.size(), 7u);
        EXPECT_EQ(events[0], records::FusionEvent{f::GlassConnected{"Viture Pro"}});
        EXPECT_EQ(events[1], records::FusionEvent{f::Calibrated{true}});
        EXPECT_EQ(events[2], (records::FusionEvent{f::UpdateImu{{{0.1F, 0.2F, 0.3F, 0.9F}}}}));
        EXPECT_EQ(events[3], records::FusionEvent{f::CalibrationProgress{0.25}});
        EXPECT_EQ(events[4], records::FusionEvent{f::CalibrationStarted{true}});
        EXPECT_EQ(events[5], records::FusionEvent{f::Error{"ReadError: gone"}});
        EXPECT_EQ(events[6], records::FusionEvent{f::GlassDisconnected{"Viture Pro"}});

        // The worker is gone: commands fail with a message and never wait.
        { auto gone = std::move(event_tx); }
        command_rx.close();
        auto failed = service.command(ar_bridge::FusionCommand::StartCalibration);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "the glasses driver has stopped");
    }
    nuvikcore::host().clear();
}

}  // namespace
