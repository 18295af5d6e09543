#include <gtest/gtest.h>

#include "packets.hpp"
#include "rokid/rokid.hpp"
#include "sim_fixture.hpp"

using packets::Buf;
using packets::Bytes;

namespace {

Bytes combined(std::uint64_t ts, optra::Vec3 a, optra::Vec3 g, optra::Vec3 m, std::uint8_t keys,
               std::uint8_t prox) {
    return Buf(64)
        .u8(0, 0x11)
        .u64(1, ts)
        .f32(9, a.x)
        .f32(13, a.y)
        .f32(17, a.z)
        .f32(21, g.x)
        .f32(25, g.y)
        .f32(29, g.z)
        .f32(33, m.x)
        .f32(37, m.y)
        .f32(41, m.z)
        .u8(45, keys)
        .u8(46, prox);
}

Bytes single(std::uint8_t sensor, std::uint64_t ts, optra::Vec3 v) {
    return Buf(64).u8(0, 0x04).u8(1, sensor).u64(9, ts).f32(21, v.x).f32(25, v.y).f32(29, v.z);
}

Bytes keys_report(std::uint8_t keys, std::uint8_t prox) {
    return Buf(64).u8(0, 0x02).u8(47, keys).u8(51, prox);
}

struct Rokid : ::testing::Test {
    SimFixture sim;
    std::shared_ptr<optra::sim::SimDevice> device;
    optra::GlassesDevicePtr open(std::optional<std::string> product = "Rokid Max Glasses") {
        sim.add("other", 0x1234, 0x1, 0);
        device = sim.add("rokid", 0x04D2, 0x162F, 2, std::move(product));
        sim.add("rokid-2", 0x04D2, 0x162F, 3);
        auto opened = optra::rokid::open_rokid(sim.hid());
        EXPECT_TRUE(opened) << opened.error().debug();
        return opened ? std::move(*opened) : nullptr;
    }
};

}  // namespace

TEST_F(Rokid, OpensTheFirstRecordInNonBlockingMode) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    EXPECT_EQ(sim.backend->open_log(), std::vector<std::string>{"path:rokid"});
    EXPECT_EQ(device->nonblocking_calls(), std::vector<bool>{true});
    EXPECT_TRUE(device->writes().empty());
    EXPECT_EQ(glasses->model_name(), "Rokid Max");
    EXPECT_EQ(glasses->serial_number().value(), "Rokid");
    EXPECT_EQ(glasses->display_mode().value(), optra::GlassesDisplayMode::Mode0);
    EXPECT_EQ(glasses->set_display_mode(optra::GlassesDisplayMode::Mode1).error().display(),
              "Not implemented for these glasses");
    glasses.reset();
    EXPECT_FALSE(device->is_open());
    EXPECT_TRUE(device->writes().empty());
}

TEST(RokidModel, ProductStringNamesTheModel) {
    EXPECT_EQ(optra::rokid::model_for_product_string("XMax"), "Rokid Max");
    EXPECT_EQ(optra::rokid::model_for_product_string("Rokid Air"), "Rokid Air");
    EXPECT_EQ(optra::rokid::model_for_product_string("max"), "Rokid Air");
    EXPECT_EQ(optra::rokid::model_for_product_string(std::nullopt), "Rokid Air");
}

TEST_F(Rokid, CombinedReportQueuesImuKeysAndProximity) {
    auto glasses = open(std::nullopt);
    ASSERT_TRUE(glasses);
    EXPECT_EQ(glasses->model_name(), "Rokid Air");
    device->push_report(combined(2'000'500, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, 0b0000'0101, 1));
    auto imu = as<optra::ImuWithMagnetometer>(glasses->next_event().value());
    EXPECT_EQ(imu.timestamp, 2000u);
    EXPECT_EQ(imu.accel, (optra::Vec3{-1, 3, 2}));
    EXPECT_EQ(imu.gyro, (optra::Vec3{-4, 6, 5}));
    EXPECT_EQ(imu.mag, (optra::Vec3{7, 8, 9}));
    EXPECT_EQ(as<optra::Key>(glasses->next_event().value()).number, 0);
    EXPECT_EQ(as<optra::Key>(glasses->next_event().value()).number, 2);
    EXPECT_TRUE(std::holds_alternative<optra::ProximityFar>(glasses->next_event().value()));
    const auto reads = device->read_timeouts().size();
    // The fifth call reads again; the same key byte gives no further key.
    device->push_report(combined(3000, {}, {}, {}, 0b0000'0101, 1));
    EXPECT_EQ(optra::event_tag(glasses->next_event().value()), 1u);
    EXPECT_EQ(device->read_timeouts().size(), reads + 1);
    EXPECT_EQ(device->read_timeouts().back(), 250);
    // Keys and proximity report: key 7 pressed (key 0 and 2 released: nothing), proximity near.
    device->push_report(keys_report(0b1000'0000, 0));
    EXPECT_EQ(as<optra::Key>(glasses->next_event().value()).number, 7);
    EXPECT_TRUE(std::holds_alternative<optra::ProximityNear>(glasses->next_event().value()));
}

TEST_F(Rokid, SingleSensorReportsAreJoined) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    // Accelerometer and gyroscope of timestamp 7, no magnetometer: one Imu with the raw timestamp.
    device->push_report(single(1, 7, {1, 2, 3}));
    device->push_report(single(2, 7, {4, 5, 6}));
    auto imu = as<optra::Imu>(glasses->next_event().value());
    EXPECT_EQ(imu.timestamp, 7u);
    EXPECT_EQ(imu.accel, (optra::Vec3{-1, 3, 2}));
    EXPECT_EQ(imu.gyro, (optra::Vec3{-4, 6, 5}));
    // A magnetometer alone gives nothing; the call returns Idle when the reads run dry.
    device->push_report(single(3, 9, {7, 8, 9}));
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(glasses->next_event().value()));
}

TEST(RokidDecoder, AllThreeWaitForEqualAccelAndGyroTimestamps) {
    optra::rokid::ReportDecoder decoder;
    decoder.feed(single(3, 7, {7, 8, 9}));
    decoder.feed(single(1, 7, {1, 1, 1}));
    decoder.feed(single(2, 8, {2, 2, 2}));
    EXPECT_TRUE(decoder.empty());
    decoder.feed(single(1, 8, {3, 3, 3}));
    // Magnetometer timestamp 7 differs from the accelerometer's 8: Imu without it.
    auto event = decoder.pop();
    ASSERT_TRUE(event);
    EXPECT_EQ(std::get<optra::Imu>(*event).timestamp, 8u);
    decoder.feed(single(3, 9, {7, 8, 9}));
    decoder.feed(single(1, 9, {1, 1, 1}));
    decoder.feed(single(2, 9, {2, 2, 2}));
    event = decoder.pop();
    ASSERT_TRUE(event);
    EXPECT_EQ(std::get<optra::ImuWithMagnetometer>(*event).mag, (optra::Vec3{7, 8, 9}));
    // Unknown sensor numbers and report ids store nothing.
    decoder.feed(single(4, 1, {}));
    decoder.feed(Buf(64).u8(0, 0x33).take());
    decoder.feed(Bytes{});
    EXPECT_TRUE(decoder.empty());
}

TEST_F(Rokid, ErrorsAndTimeouts) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    device->push_timeout();
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(glasses->next_event().value()));
    device->push_read_error("gone");
    EXPECT_EQ(glasses->next_event().error(), optra::DriverError::hid("gone"));

    SimFixture none;
    EXPECT_EQ(optra::rokid::open_rokid(none.hid()).error().kind(), optra::DriverError::Kind::NotFound);
    SimFixture locked;
    locked.add("rokid", 0x04D2, 0x1, 0)->fail_open("busy");
    locked.add("rokid-2", 0x04D2, 0x1, 1);
    EXPECT_EQ(optra::rokid::open_rokid(locked.hid()).error(), optra::DriverError::hid("busy"));
    EXPECT_EQ(locked.backend->open_log().size(), 1u);
    SimFixture blocking;
    auto d = blocking.add("rokid", 0x04D2, 0x1, 0);
    d->fail_set_nonblocking("no");
    EXPECT_EQ(optra::rokid::open_rokid(blocking.hid()).error(), optra::DriverError::hid("no"));
    EXPECT_FALSE(d->is_open());
}
