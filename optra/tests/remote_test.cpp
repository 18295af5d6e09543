#include <gtest/gtest.h>

#include <cstring>

#include "base/out.hpp"
#include "optra/driver.hpp"
#include "packets.hpp"
#include "remote/remote.hpp"
#include "sim_fixture.hpp"
#include "tcp_server.hpp"

using records::ArDeviceType;
using Kind = records::ArDeviceType::Kind;
using packets::Buf;
using packets::Bytes;

namespace {

Bytes record(float x, float y, float z, float w) {
    return Buf(16).f32(0, x).f32(4, y).f32(8, z).f32(12, w);
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

optra::GlassesDevicePtr open_at(ScriptedTcpServer& server) {
    auto device =
        optra::open_glasses(ArDeviceType{Kind::Remote, "127.0.0.1:" + std::to_string(server.port())});
    EXPECT_TRUE(device) << device.error().debug();
    return device ? std::move(*device) : nullptr;
}

}  // namespace

TEST(RemoteRecords, DecodeXyzwIntoWFirst) {
    Bytes bytes = record(1, 0, 0, 0);
    auto q = optra::remote::decode_record(std::span<const std::uint8_t, 16>(bytes.data(), 16));
    EXPECT_EQ(q, (optra::Quaternion{0, 1, 0, 0}));
}

TEST(RemoteRecords, PartialRecordsWaitAndTheNewestWholeOneWins) {
    optra::remote::RecordBuffer buffer;
    Bytes a = record(1, 2, 3, 4), b = record(5, 6, 7, 8), c = record(9, 10, 11, 12);
    buffer.append(std::span(a).first(6));
    EXPECT_FALSE(buffer.take_newest());
    buffer.append(std::span(a).subspan(6));
    EXPECT_EQ(buffer.take_newest(), (optra::Quaternion{4, 1, 2, 3}));
    Bytes joined = join({b, c});
    buffer.append(joined);
    buffer.append(std::span(a).first(3));
    EXPECT_EQ(buffer.take_newest(), (optra::Quaternion{12, 9, 10, 11}));
    EXPECT_EQ(buffer.buffered(), 3u);
}

TEST(RemoteGlasses, ReadsOrientationsOverTcp) {
    base::out::CaptureLines lines;
    ScriptedTcpServer server("127.0.0.1", 0);
    ASSERT_TRUE(server.ok());
    Bytes first = record(1, 0, 0, 0);
    Bytes second = record(0.5F, 0.25F, -1, 0.75F);
    server.serve({{first, false},
                  {Bytes(second.begin(), second.begin() + 6), true},
                  {Bytes(second.begin() + 6, second.end()), true},
                  {join({first, second}), true}});
    auto device = open_at(server);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->model_name(), "Remote");
    EXPECT_EQ(device->pitch_adjustment(), std::nullopt);
    ASSERT_EQ(lines.lines().size(), 1u);
    EXPECT_EQ(lines.lines()[0].rfind("Local IP address: 127.0.0.1:", 0), 0u) << lines.lines()[0];

    EXPECT_EQ(as<optra::Quaternion>(device->next_event().value()), (optra::Quaternion{0, 1, 0, 0}));
    // Six bytes of a record are never decoded alone: the receive time-out hands back Idle.
    server.release();
    auto waiting = device->next_event();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(*waiting));
    auto next_orientation = [&] {
        auto event = device->next_event();
        for (int i = 0; i < 40 && event && std::holds_alternative<optra::Idle>(*event); ++i)
            event = device->next_event();
        return event;
    };
    server.release();
    EXPECT_EQ(as<optra::Quaternion>(next_orientation().value()), (optra::Quaternion{0.75F, 0.5F, 0.25F, -1}));
    // Two records joined in one receive: the newest is used.
    server.release();
    EXPECT_EQ(as<optra::Quaternion>(next_orientation().value()), (optra::Quaternion{0.75F, 0.5F, 0.25F, -1}));
    // Then the peer closes.
    auto closed = next_orientation();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().display(), "No data received from socket");
}

TEST(RemoteGlasses, AddressErrorsAreIoErrors) {
    for (const char* address : {"127.0.0.1", "localhost", "127.0.0.1:99999", "127.0.0.1:x", "[::1]"}) {
        auto result = optra::open_glasses(ArDeviceType{Kind::Remote, address});
        ASSERT_FALSE(result) << address;
        EXPECT_EQ(result.error().kind(), optra::DriverError::Kind::IoError) << address;
    }
    // Nothing listens: the free port of a server that has gone.
    std::uint16_t port;
    {
        ScriptedTcpServer gone("127.0.0.1", 0);
        port = gone.port();
    }
    auto refused = optra::open_glasses(ArDeviceType{Kind::Remote, "127.0.0.1:" + std::to_string(port)});
    ASSERT_FALSE(refused);
    ASSERT_TRUE(refused.error().io_error());
    EXPECT_EQ(refused.error().io_error()->kind, optra::IoError::Kind::ConnectionRefused);
}

TEST(RemoteGlasses, ReadingGoesOnAfterManyReceivesThatGotNothing) {
    // Each empty wait hands back Idle; the stream stays fit for the records that follow.
    ScriptedTcpServer server("127.0.0.1", 0);
    ASSERT_TRUE(server.ok());
    const Bytes a = record(0, 0, 1, 0), b = record(0, 1, 0, 0);
    server.serve({{a, true}, {Bytes(b.begin(), b.begin() + 9), true}, {Bytes(b.begin() + 9, b.end()), true}},
                 true);
    auto device = open_at(server);
    ASSERT_TRUE(device);
    auto idle_times = [&](int times) {
        for (int i = 0; i < times; ++i) {
            auto event = device->next_event();
            ASSERT_TRUE(event) << event.error().debug();
            ASSERT_TRUE(std::holds_alternative<optra::Idle>(*event)) << i;
        }
    };
    auto next_orientation = [&] {
        auto event = device->next_event();
        for (int i = 0; i < 40 && event && std::holds_alternative<optra::Idle>(*event); ++i)
            event = device->next_event();
        return event;
    };
    idle_times(4);
    server.release();
    EXPECT_EQ(as<optra::Quaternion>(next_orientation().value()), (optra::Quaternion{0, 0, 0, 1}));
    server.release();
    idle_times(3);  // nine bytes wait, never decoded
    server.release();
    EXPECT_EQ(as<optra::Quaternion>(next_orientation().value()), (optra::Quaternion{0, 0, 1, 0}));
    idle_times(2);
}
