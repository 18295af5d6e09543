#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/out.hpp"
#include "packets.hpp"
#include "rayneo/rayneo.hpp"
#include "sim_fixture.hpp"

using optra::Vec3;
using optra::rayneo::RayNeoFilterState;
using optra::sim::ReadStep;
using packets::Buf;
using packets::Bytes;

namespace {

constexpr float kPi = 3.1415927F;

Bytes command(std::uint8_t c) {
    return {0x00, 0x66, c, 0x00};
}

struct RayNeo : ::testing::Test {
    base::out::CaptureLines lines;
    SimFixture sim;
    std::shared_ptr<optra::sim::SimDevice> device;
    optra::GlassesDevicePtr open() {
        sim.add("other", 0x1BBB, 0x0001, 0);
        device = sim.add("rayneo", 0x1BBB, 0xAF50, 1);
        device->set_responder([](const Bytes&) {
            return std::vector<ReadStep>{ReadStep::report({0x00, 0x01, 0x02})};
        });
        auto opened = optra::rayneo::open_rayneo(sim.hid());
        EXPECT_TRUE(opened) << opened.error().debug();
        device->set_responder({});
        return opened ? std::move(*opened) : nullptr;
    }
};

}  // namespace

TEST(RayNeoReports, DecodingTable) {
    auto sample =
        optra::rayneo::decode_sensor_report(packets::rayneo_report(40, 1, 2, 3, 10, 20, 30, 90, 180, 45));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->accel, (Vec3{1, 2, 3}));
    EXPECT_NEAR(sample->gyro.x, -0.17453F, 1e-5);
    EXPECT_NEAR(sample->gyro.y, 0.52360F, 1e-5);
    EXPECT_NEAR(sample->gyro.z, 0.34907F, 1e-5);
    EXPECT_FLOAT_EQ(sample->angles.x, 90 * kPi / 180);
    EXPECT_FLOAT_EQ(sample->angles.y, kPi);
    EXPECT_FLOAT_EQ(sample->angles.z, 45 * kPi / 180);
    // 36 bytes: the third angle is 0; 35 bytes or another byte 1: not a sensor report.
    auto short_one =
        optra::rayneo::decode_sensor_report(packets::rayneo_report(36, 1, 2, 3, 0, 0, 0, 0, 0, 45));
    ASSERT_TRUE(short_one);
    EXPECT_EQ(short_one->angles.z, 0.0F);
    EXPECT_FALSE(optra::rayneo::decode_sensor_report(packets::rayneo_report(35, 1, 2, 3, 0, 0, 0, 0, 0, 0)));
    Bytes other = packets::rayneo_report(64, 1, 2, 3, 0, 0, 0, 0, 0, 0);
    other[1] = 0x64;
    EXPECT_FALSE(optra::rayneo::decode_sensor_report(other));
}

TEST_F(RayNeo, OpenSendsStartCommandsAndCloseSendsTheStop) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    EXPECT_EQ(glasses->model_name(), "RayNeo");
    EXPECT_EQ(glasses->pitch_adjustment(), std::nullopt);
    EXPECT_EQ(glasses->serial_number().value(), "-");
    EXPECT_EQ(sim.backend->open_log(), std::vector<std::string>{"path:rayneo"});
    EXPECT_EQ(device->nonblocking_calls(), std::vector<bool>{false});
    EXPECT_EQ(device->writes(), (std::vector<Bytes>{command(0), command(1)}));
    glasses.reset();
    EXPECT_EQ(device->writes().back(), command(2));
    EXPECT_FALSE(device->is_open());
    EXPECT_TRUE(lines.lines().empty());
}

TEST_F(RayNeo, EventsAreFilteredImuWithMagnetometer) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    device->push_report(packets::rayneo_report(35, 9, 9, 9, 0, 0, 0, 0, 0, 0));
    device->push_report(packets::rayneo_report(40, 0, 0, 9.8F, 10, 20, 30, 0, 0, 90));
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto event = as<optra::ImuWithMagnetometer>(glasses->next_event().value());
    // First sample: both filters pass it through.
    EXPECT_EQ(event.accel, (Vec3{0, 0, 9.8F}));
    EXPECT_NEAR(event.gyro.x, -0.17453F, 1e-5);
    EXPECT_FLOAT_EQ(event.mag.z, kPi / 2);
    EXPECT_GE(static_cast<std::int64_t>(event.timestamp), before);
    EXPECT_EQ(device->read_timeouts().back(), 250);
}

TEST_F(RayNeo, ReadErrorsAreOtherErrors) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    EXPECT_EQ(glasses->next_event().error(), optra::DriverError::other("No data received from device"));
    device->push_read_error("broken pipe");
    EXPECT_EQ(glasses->next_event().error(), optra::DriverError::other("Failed to read sensor data"));
    for (int i = 0; i < 64; ++i) device->push_report(Bytes(20, 0x65));
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(glasses->next_event().value()));
}

TEST_F(RayNeo, CommandFailures) {
    // Command 1 fails: command 2 is still tried once, and its failure printed.
    SimFixture failing;
    auto dev = failing.add("rayneo", 0x1BBB, 0xAF50, 0);
    int writes = 0;
    dev->set_responder([&](const Bytes&) {
        ++writes;
        if (writes == 1) dev->fail_all_writes("stalled");
        return std::vector<ReadStep>{ReadStep::report({0x01, 0x01})};  // byte 0 not 0: no answer
    });
    auto result = optra::rayneo::open_rayneo(failing.hid());
    EXPECT_EQ(result.error(), optra::DriverError::other("Failed to send command"));
    EXPECT_EQ(dev->writes(), (std::vector<Bytes>{command(0), command(1), command(2)}));
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{"Failed to send command: stalled", "Failed to send command: stalled",
                                        "Error during cleanup: Failed to send command"}));
    EXPECT_FALSE(dev->is_open());
    lines.clear();
    // An unreadable answer is printed and is not an error.
    SimFixture unanswered;
    auto quiet = unanswered.add("rayneo", 0x1BBB, 0xAF50, 0);
    quiet->push_read_error("no answer");
    auto opened = optra::rayneo::open_rayneo(unanswered.hid());
    ASSERT_TRUE(opened);
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"Failed to read response: no answer"});
    // Not present, unopenable, or refusing blocking mode.
    SimFixture none;
    none.add("x", 0x1BBB, 0xAF51);
    EXPECT_EQ(optra::rayneo::open_rayneo(none.hid()).error().kind(), optra::DriverError::Kind::NotFound);
    SimFixture locked;
    locked.add("rayneo", 0x1BBB, 0xAF50)->fail_open("busy");
    EXPECT_EQ(optra::rayneo::open_rayneo(locked.hid()).error(), optra::DriverError::hid("busy"));
    SimFixture stubborn;
    auto s = stubborn.add("rayneo", 0x1BBB, 0xAF50);
    s->fail_set_nonblocking("no");
    EXPECT_EQ(optra::rayneo::open_rayneo(stubborn.hid()).error(), optra::DriverError::hid("no"));
    EXPECT_TRUE(s->writes().empty());
    EXPECT_FALSE(s->is_open());
}

TEST(RayNeoFilters, FirstCallsPassTheSampleThrough) {
    RayNeoFilterState state;
    state.filter_accel({1, 2, 3}, 0);
    state.filter_gyro({0.1F, 0.2F, 0.3F}, 1000);
    EXPECT_EQ(state.accel_output(), (Vec3{1, 2, 3}));
    EXPECT_EQ(state.gyro_filtered(), (Vec3{0.1F, 0.2F, 0.3F}));
    for (int i = 2; i <= 4; ++i) {
        state.filter_accel({static_cast<float>(i), 0, 0}, 0);
        EXPECT_EQ(state.accel_output(), (Vec3{static_cast<float>(i), 0, 0}));
    }
    state.filter_accel({5, 0, 0}, 0);
    // From the fifth call the mean of the window: (1+2+3+4+5)/5, (2+0+0+0+0)/5, (3)/5.
    const float fifth = 1.0F / 5.0F;
    EXPECT_EQ(state.accel_output(), (Vec3{15 * fifth, 2 * fifth, 3 * fifth}));
}

TEST(RayNeoFilters, StillDeviceEntersTheMedianAfterTenStableSamples) {
    RayNeoFilterState state;
    for (int call = 1; call <= 16; ++call) {
        state.filter_accel({0, 0, 9.8F}, 0);
        const std::uint64_t n = static_cast<std::uint64_t>(call);
        EXPECT_EQ(state.accel_stable_count(), n - 1) << call;
        EXPECT_EQ(state.median_count(), call >= 11 ? n - 10 : 0u) << call;
        EXPECT_EQ(state.output_count(), n);
        EXPECT_EQ(state.output_window().size(), std::min<std::size_t>(n, 5));
    }
    EXPECT_EQ(state.median_window().size(), 5u);
}

TEST(RayNeoFilters, MedianIsPerAxisAndAnOutlierResetsStability) {
    RayNeoFilterState state;
    // Small changes from the zero start count as stable from the first call: the tenth enters the median.
    for (int i = 0; i < 10; ++i) state.filter_accel({0, 0, 0.1F}, 0);
    EXPECT_EQ(state.median_count(), 1u);
    // Stable samples with axes that disagree on which one is middle.
    const Vec3 stable[] = {{0.1F, 0.3F, 0}, {0.2F, 0.1F, 0}, {0.3F, 0.2F, 0}, {0, 0, 0}};
    for (const Vec3& v : stable) state.filter_accel(v, 0);
    // Median window now: (0,0,.1) (.1,.3,0) (.2,.1,0) (.3,.2,0) (0,0,0); median_count 5 -> median appended.
    EXPECT_EQ(state.median_count(), 5u);
    EXPECT_EQ(state.output_window().back(), (Vec3{0.1F, 0.1F, 0}));
    // An outlier and the ten samples after it are appended raw.
    state.filter_accel({5, 5, 5}, 0);
    EXPECT_EQ(state.accel_stable_count(), 0u);
    EXPECT_EQ(state.output_window().back(), (Vec3{5, 5, 5}));
    state.filter_accel({0, 0, 0}, 0);
    EXPECT_EQ(state.accel_stable_count(), 0u);
    for (int i = 0; i < 9; ++i) {
        state.filter_accel({0, 0, 0}, 0);
        EXPECT_EQ(state.output_window().back(), (Vec3{0, 0, 0}));
    }
    EXPECT_EQ(state.median_count(), 5u);
    state.filter_accel({0, 0, 0}, 0);
    EXPECT_EQ(state.median_count(), 6u);
}

TEST(RayNeoFilters, GyroLowPassStepsOnlyBetweenOneMillisecondAndOneSecond) {
    RayNeoFilterState state;
    state.filter_gyro({0, 0, 0}, 1'000'000);
    struct Case {
        std::uint64_t t;
        bool moves;
    } cases[] = {
        {1'001'000, false}, {1'011'000, true}, {1'000'000, false}, {3'000'000, false}, {3'010'000, true}};
    std::uint64_t last = 1'000'000;
    for (const Case& c : cases) {
        const Vec3 before = state.gyro_filtered();
        state.filter_gyro({1, 1, 1}, c.t);
        if (c.moves) {
            const float dt = static_cast<float>(c.t - last) * 0.000001F;
            const float alpha = dt / (0.15915494F + dt);
            EXPECT_FLOAT_EQ(state.gyro_filtered().x, (1.0F - alpha) * before.x + alpha * 1.0F);
        } else {
            EXPECT_EQ(state.gyro_filtered(), before);
        }
        EXPECT_EQ(state.gyro_last_time(), c.t);
        last = c.t;
    }
    EXPECT_NEAR(0.01F / (0.15915494F + 0.01F), 0.0591F, 1e-4);
}

TEST_F(RayNeo, ReportsWithValuesThatAreNotFiniteNeverReachTheFilters) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float good[9] = {0, 0, 9.8F, 10, 20, 30, 0, 0, 90};
    auto report = [](const float(&v)[9]) {
        return packets::rayneo_report(40, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    };
    int bad_reports = 0;
    for (int field = 0; field < 9; ++field) {
        // Accelerometer values pass unscaled; the others overflow when turned into radians.
        std::vector<float> bad{nan, inf, -inf};
        if (field >= 3) bad.push_back(3e38F);
        for (float value : bad) {
            float v[9];
            std::copy(std::begin(good), std::end(good), v);
            v[field] = value;
            device->push_report(report(v));
            ++bad_reports;
        }
    }
    ASSERT_LT(bad_reports, 64);  // all skipped within one call
    for (int i = 0; i < 20; ++i) device->push_report(report(good));
    for (int i = 0; i < 20; ++i) {
        auto event = as<optra::ImuWithMagnetometer>(glasses->next_event().value());
        for (const Vec3& v : {event.accel, event.gyro, event.mag})
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "event " << i;
        // The filters saw only the good samples, all alike.
        EXPECT_NEAR(event.accel.z, 9.8F, 1e-4);
        EXPECT_NEAR(event.gyro.x, -0.17453F, 1e-5);
        EXPECT_NEAR(event.gyro.y, 0.52360F, 1e-5);
    }
}
