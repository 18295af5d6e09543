#include <gtest/gtest.h>
#include <cmath>
#include <limits>

#include "base/out.hpp"
#include "packets.hpp"
#include "sim_fixture.hpp"
#include "xreal_one/xreal_one.hpp"

using optra::xreal_one::PacketStream;
using packets::Bytes;

TEST(XrealOnePackets, GarbageBeforeAPacketIsDiscarded) {
    PacketStream stream;
    Bytes bytes(10, 0x55);
    Bytes packet = packets::xreal_one_good();
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    stream.append(bytes);
    auto imu = stream.next();
    ASSERT_TRUE(imu);
    EXPECT_EQ(imu->timestamp, 5000u);
    // Axes: accel (-a0, -a2, -a1), gyro (-g0, -g2, -g1).
    EXPECT_EQ(imu->gyro, (optra::Vec3{-1, -3, -2}));
    EXPECT_EQ(imu->accel, (optra::Vec3{-0.0F, -9.81F, -0.0F}));
    EXPECT_TRUE(std::signbit(imu->accel.x));
    EXPECT_FALSE(stream.next());
    EXPECT_EQ(stream.buffered(), 0u);
}

TEST(XrealOnePackets, APacketSplitOverThreeReceivesGivesOneEvent) {
    PacketStream stream;
    Bytes packet = packets::xreal_one_good();
    stream.append(std::span(packet).first(30));
    EXPECT_FALSE(stream.next());
    stream.append(std::span(packet).subspan(30, 30));
    EXPECT_FALSE(stream.next());
    stream.append(std::span(packet).subspan(60));
    EXPECT_TRUE(stream.next());
    EXPECT_FALSE(stream.next());
}

TEST(XrealOnePackets, PlausibilityChecks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float g0, g1, g2, a0, a1, a2;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {1, 2, 3, 0, 0, 9.81F, nullptr},
        {0, 1000, 0, 0, 0, 9.81F, nullptr},
        {0, 1000.1F, 0, 0, 0, 9.81F, "Extreme gyroscope values detected"},
        {0, 0, 0, 0, 0, 4.9F, "Unreasonable accelerometer magnitude"},
        {0, 0, 0, 0, 15.1F, 0, "Unreasonable accelerometer magnitude"},
        {0, 0, 0, 0, 0, 0, "Suspicious zero sensor data"},
        {0, 0, nan, 0, 0, 9.81F, "NaN values in sensor data"},
        {0, 0, 0, inf, 0, nan, "NaN values in sensor data"},
        {0, 0, 0, -inf, 0, 9.81F, "Infinite values in sensor data"},
        {0, 0, 0, 0, 100.5F, 0, "Extreme accelerometer values detected"},
    };
    for (const Case& c : cases) {
        auto reason = optra::xreal_one::implausibility(c.g0, c.g1, c.g2, c.a0, c.a1, c.a2);
        if (c.reason == nullptr) {
            EXPECT_FALSE(reason) << *reason;
        } else {
            ASSERT_TRUE(reason);
            EXPECT_EQ(*reason, c.reason);
        }
        PacketStream stream;
        Bytes packet = packets::xreal_one_packet(0, c.g0, c.g1, c.g2, c.a0, c.a1, c.a2);
        stream.append(packet);
        EXPECT_EQ(stream.next().has_value(), c.reason == nullptr);
    }
}

TEST(XrealOnePackets, DroppedPacketsResynchroniseOnTheNextMarker) {
    PacketStream stream;
    Bytes unsigned_packet = packets::xreal_one_packet(1000, 1, 2, 3, 0, 0, 9.81F, false);
    Bytes zero = packets::xreal_one_packet(2000, 0, 0, 0, 0, 0, 0);
    Bytes packet = packets::xreal_one_good(3000);
    Bytes all;
    for (const Bytes* p : {&unsigned_packet, &zero, &packet}) all.insert(all.end(), p->begin(), p->end());
    stream.append(all);
    auto imu = stream.next();
    ASSERT_TRUE(imu);
    EXPECT_EQ(imu->timestamp, 3u);
}

TEST(XrealOnePackets, BytesWithoutAMarkerAreNotKeptWithoutBound) {
    PacketStream stream;
    Bytes noise(100000, 0x28);
    stream.append(noise);
    EXPECT_FALSE(stream.next());
    EXPECT_LT(stream.buffered(), 6u);
    // A marker split at the end of the noise still counts.
    Bytes packet = packets::xreal_one_good(4000);
    stream.append(std::span(packet).first(3));
    EXPECT_FALSE(stream.next());
    stream.append(std::span(packet).subspan(3));
    auto imu = stream.next();
    ASSERT_TRUE(imu);
    EXPECT_EQ(imu->timestamp, 4u);
}

TEST(XrealOneOpen, OnlyTheFirstXrealRecordCounts) {
    SimFixture none;
    none.add("rokid", 0x04D2, 0x1);
    EXPECT_EQ(optra::xreal_one::open_xreal_one(none.hid()).error().kind(),
              optra::DriverError::Kind::NotFound);
    SimFixture air_first;
    air_first.add("air", 0x3318, 0x0424, 3);
    air_first.add("one", 0x3318, 0x0437, 0);
    EXPECT_EQ(optra::xreal_one::open_xreal_one(air_first.hid()).error().kind(),
              optra::DriverError::Kind::NotFound);
    EXPECT_TRUE(air_first.backend->open_log().empty());
}
