// The glasses' fixed link-local address, served from a network namespace of the test's own.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "base/out.hpp"
#include "netns.hpp"
#include "packets.hpp"
#include "sim_fixture.hpp"
#include "tcp_server.hpp"
#include "xreal_one/xreal_one.hpp"

using packets::Bytes;

TEST(XrealOneNetns, ModelsAndStreamFromTheGlassesAddress) {
    RUN_INSIDE_LINK_LOCAL_NAMESPACE();
    base::out::CaptureLines lines;
    struct Case {
        std::uint16_t product;
        const char* model;
        std::optional<float> pitch;
    } cases[] = {{0x0435, "Xreal OnePro", -35.0F},
                 {0x0436, "Xreal OnePro", -35.0F},
                 {0x0437, "Xreal One", std::nullopt},
                 {0x0438, "Xreal One", std::nullopt}};
    for (const Case& c : cases) {
        ScriptedTcpServer server("169.254.2.1", 52998);
        ASSERT_TRUE(server.ok());
        Bytes packet = packets::xreal_one_good(7'000'000);
        server.serve({{Bytes(packet.begin(), packet.begin() + 40), false},
                      {Bytes(packet.begin() + 40, packet.end()), true}});
        SimFixture sim;
        sim.add("one", 0x3318, c.product, 0);
        auto device = optra::xreal_one::open_xreal_one(sim.hid());
        ASSERT_TRUE(device) << device.error().debug();
        EXPECT_EQ((*device)->model_name(), c.model);
        EXPECT_EQ((*device)->pitch_adjustment(), c.pitch);
        EXPECT_EQ((*device)->serial_number().value(), "-");
        EXPECT_EQ((*device)->display_mode().value(), optra::GlassesDisplayMode::Mode0);
        EXPECT_TRUE((*device)->set_display_mode(optra::GlassesDisplayMode::Mode2));
        server.release();
        auto event = (*device)->next_event();
        ASSERT_TRUE(event) << event.error().debug();
        EXPECT_EQ(as<optra::Imu>(*event).timestamp, 7000u);
        // The glasses close the connection.
        auto closed = (*device)->next_event();
        ASSERT_FALSE(closed);
        ASSERT_TRUE(closed.error().io_error());
        EXPECT_EQ(closed.error().io_error()->kind, optra::IoError::Kind::UnexpectedEof);
        EXPECT_EQ(closed.error().debug(),
                  "IoError(Custom { kind: UnexpectedEof, error: \"Connection closed\" })");
        EXPECT_TRUE(lines.contains("Connection closed"));
        // No HID device was ever opened.
        EXPECT_TRUE(sim.backend->open_log().empty());
    }
}

TEST(XrealOneNetns, SilentGlassesEndTheReadAfterTheReceiveTimeout) {
    RUN_INSIDE_LINK_LOCAL_NAMESPACE();
    base::out::CaptureLines lines;
    ScriptedTcpServer server("169.254.2.1", 52998);
    ASSERT_TRUE(server.ok());
    server.serve({}, true);
    SimFixture sim;
    sim.add("one", 0x3318, 0x0437, 0);
    auto device = optra::xreal_one::open_xreal_one(sim.hid());
    ASSERT_TRUE(device);
    auto silent = (*device)->next_event();
    ASSERT_FALSE(silent);
    ASSERT_TRUE(silent.error().io_error());
    EXPECT_TRUE(silent.error().io_error()->is_timeout());
    EXPECT_TRUE(lines.contains("Error reading glasses event: I/O error"));
    server.finish();
}

TEST(XrealOneNetns, NothingListeningIsAnIoError) {
    RUN_INSIDE_LINK_LOCAL_NAMESPACE();
    SimFixture sim;
    sim.add("one", 0x3318, 0x0436, 0);
    auto result = optra::xreal_one::open_xreal_one(sim.hid());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), optra::DriverError::Kind::IoError);
}

TEST(XrealOneNetns, AStreamWithoutPacketsHandsBackIdle) {
    RUN_INSIDE_LINK_LOCAL_NAMESPACE();
    ScriptedTcpServer server("169.254.2.1", 52998);
    ASSERT_TRUE(server.ok());
    // More garbage than 64 receives of 4096 bytes can take.
    server.serve({{Bytes(1 << 21, 0x28), false}}, true);
    SimFixture sim;
    sim.add("one", 0x3318, 0x0437, 0);
    auto device = optra::xreal_one::open_xreal_one(sim.hid());
    ASSERT_TRUE(device);
    auto event = (*device)->next_event();
    ASSERT_TRUE(event) << event.error().debug();
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(*event));
    device->reset();
    server.finish();
}
