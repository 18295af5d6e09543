#include "ar_bridge/fusion_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "base/log.hpp"
#include "base/out.hpp"
#include "fusion_test_support.hpp"
#include "jsonio/jsonio.hpp"
#include "testsupport/file_text.hpp"

using namespace ar_bridge;
using fusion_test::drain;
using fusion_test::expect_near;
using fusion_test::texts;
namespace fs = std::filesystem;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

optra::Imu imu(std::uint64_t t, optra::Vec3 gyro = {}, optra::Vec3 accel = {}) {
    return {t, accel, gyro};
}

struct Fusion : ::testing::Test {
    testsupport::TempEnv env;
    fs::path folder = env.root() / "storage";
    fusion_test::ManualClock clock;
    base::Receiver<FusionEvent> rx;

    FusionData make(std::string_view model = "XREAL Air", std::optional<float> pitch = std::nullopt) {
        auto [tx, receiver] = base::bounded<FusionEvent>(10'000);
        rx = std::move(receiver);
        auto fusion = FusionData::create(model, pitch, std::move(tx), folder, clock.clock());
        EXPECT_TRUE(fusion) << fusion.error().debug();
        return std::move(*fusion);
    }
    std::vector<FusionEvent> events() { return drain(rx); }
    std::vector<Quat> updates() {
        std::vector<Quat> out;
        for (const auto& e : events())
            if (const auto* u = std::get_if<UpdateImu>(&e)) out.push_back(u->orientation);
        return out;
    }
};

}  // namespace

TEST_F(Fusion, FirstSampleTurnsNothingAndEachAxisMapsToItsSceneAxis) {
    // Rates of 2 rad/s for 1000 µs: half angles of 0.001.
    const struct {
        optra::Vec3 gyro;
        Quat expected;
    } cases[] = {
        {{2, 0, 0}, quat_x(-0.001F)},  // x rate: about X, reversed
        {{0, 2, 0}, quat_z(0.001F)},   // y rate: about Z
        {{0, 0, 2}, quat_y(0.001F)},   // z rate: about Y
    };
    for (const auto& c : cases) {
        auto fusion = make();
        fusion.handle_event(imu(5'000'000, c.gyro));
        EXPECT_TRUE(events().empty());
        fusion.handle_event(imu(5'001'000, c.gyro));
        auto got = updates();
        ASSERT_EQ(got.size(), 1u);
        expect_near(got[0], c.expected, 1e-7F);
        EXPECT_EQ(fusion.orientation(), got[0]);
    }
}

TEST_F(Fusion, TimeStepRules) {
    // The angle turned by the third sample at 1 rad/s about the glasses' z axis (scene Y), after
    // samples at t0 and t1; the third comes 1000 µs after the second.
    const struct {
        const char* name;
        std::uint64_t t0, t1;
        float second_turn;  // angle of the second sample's step
    } cases[] = {
        {"regular", 10'000, 11'000, 0.001F},
        {"equal timestamps take 10 ms", 10'000, 10'000, 0.01F},
        {"a clock that went back takes 10 ms", 10'000, 9'000, 0.01F},
        {"just inside the gap", 10'000, 109'999, 0.099999F},
        {"a gap of 100 ms turns nothing", 10'000, 110'000, 0.0F},
        {"a longer gap turns nothing", 10'000, 5'000'000, 0.0F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fusion = make();
        fusion.handle_event(imu(c.t0, {0, 0, 1}));
        fusion.handle_event(imu(c.t1, {0, 0, 1}));
        auto after_second = updates();
        ASSERT_EQ(after_second.size(), c.second_turn > 0.0F ? 1u : 0u);
        if (c.second_turn > 0.0F) expect_near(after_second[0], quat_y(c.second_turn / 2), 1e-7F);
        // The next sample measures from the second one, whatever it turned.
        fusion.handle_event(imu(c.t1 + 1000, {0, 0, 1}));
        auto after_third = updates();
        ASSERT_EQ(after_third.size(), 1u);
        expect_near(after_third[0], quat_y((c.second_turn + 0.001F) / 2), 1e-6F);
    }
}

TEST_F(Fusion, GyroBiasIsSubtractedBeforeIntegrating) {
    fs::create_directories(folder);
    std::ofstream(folder / "calibration_data_xreal_air.json")
        << R"({"gyro_bias":[1,1,1],"accel_bias":[0,0,0],"mag_bias":[0,0,0],"quat_bias":[0,0,0,1]})";
    auto fusion = make();
    EXPECT_TRUE(fusion.is_calibrated());
    fusion.handle_event(imu(0, {1, 1, 3}));
    fusion.handle_event(imu(1000, {1, 1, 3}));
    auto got = updates();
    ASSERT_EQ(got.size(), 1u);
    expect_near(got[0], quat_y(0.001F), 1e-7F);
}

TEST_F(Fusion, PitchAdjustmentTurnsEveryUpdateAndIsLogged) {
    base::log::Capture log;
    auto fusion = make("Xreal OnePro", -35.0F);
    EXPECT_TRUE(log.contains(base::log::Level::Info, "ar_bridge::fusion_data",
                             "Pitch adjustment for xreal_onepro: -35"));
    const Quat pitch = quat_x(-35.0F * 0.017453292F * 0.5F);
    fusion.handle_event(imu(0, {0, 0, 2}));
    fusion.handle_event(imu(1000, {0, 0, 2}));
    fusion.handle_event(optra::Quaternion{1, 0, 0, 0});
    fusion.handle_event(optra::EulerAngles{{0, 0, 0}});
    auto got = updates();
    ASSERT_EQ(got.size(), 3u);
    expect_near(got[0], quat_y(0.001F) * pitch);
    EXPECT_EQ(fusion.orientation(), quat_y(0.001F).normalized());  // kept without the adjustment
    expect_near(got[1], pitch);
    expect_near(got[2], pitch);

    for (auto [value, text] : {std::pair{6.0F, "6"}, std::pair{-8.5F, "-8.5"}}) {
        make("Viture One", value);
        EXPECT_TRUE(log.contains(base::log::Level::Info, "ar_bridge::fusion_data",
                                 std::string("Pitch adjustment for viture_one: ") + text));
    }
}

TEST_F(Fusion, EulerAnglesAreIntrinsicYawPitchRoll) {
    auto fusion = make();
    const float h = 0.70710678F;
    const struct {
        optra::Vec3 angles;
        Quat expected;
    } cases[] = {
        {{1.0F, 0, 0}, quat_y(0.5F)},
        {{0, 1.0F, 0}, quat_x(0.5F)},
        {{0, 0, 1.0F}, quat_z(0.5F)},
        // Yaw then pitch, both 90°: the order shows in the sign of z.
        {{1.5707964F, 1.5707964F, 0}, {0.5F, 0.5F, -0.5F, 0.5F}},
        // Pitch then roll, both 90°.
        {{0, 1.5707964F, 1.5707964F}, {0.5F, -0.5F, 0.5F, 0.5F}},
        {{0, 0, 1.5707964F}, {0, 0, h, h}},
    };
    for (const auto& c : cases) {
        fusion.handle_event(optra::EulerAngles{c.angles});
        auto got = updates();
        ASSERT_EQ(got.size(), 1u);
        expect_near(got[0], c.expected);
    }
    // Neither the orientation nor the timestamp moved: the next IMU sample is still the first.
    EXPECT_EQ(fusion.orientation(), Quat::identity());
    fusion.handle_event(imu(0, {1, 1, 1}));
    EXPECT_TRUE(updates().empty());
}

TEST_F(Fusion, QuaternionsFarFromUnitLengthAreRefusedAndTheOthersTakenAtUnitLength) {
    auto fusion = make();
    const float r = 1.0F / std::sqrt(1.75F);
    const struct {
        optra::Quaternion given;  // w first
        std::optional<Quat> taken;
    } cases[] = {
        {{0, 0, 0, 0}, std::nullopt},  // a sender's zero: a recenter on it would freeze the camera
        {{1e-30F, 0, 0, 0}, std::nullopt},
        {{0.49F, 0, 0, 0}, std::nullopt},
        {{2.01F, 0, 0, 0}, std::nullopt},
        {{2.0F, 0.1F, 0.2F, 0.3F}, std::nullopt},
        {{3e38F, 3e38F, 0, 0}, std::nullopt},  // its square would overflow a float
        {{0.5F, 0, 0, 0}, Quat{0, 0, 0, 1}},
        {{2.0F, 0, 0, 0}, Quat{0, 0, 0, 1}},
        {{0, 0, 0, -1.5F}, Quat{0, 0, -1, 0}},
        {{1.0F, 0.5F, 0.5F, 0.5F}, Quat{0.5F * r, 0.5F * r, 0.5F * r, r}},
    };
    for (const auto& c : cases) {
        fusion.handle_event(c.given);
        auto got = updates();
        if (!c.taken) {
            EXPECT_TRUE(got.empty()) << c.given.w << " " << c.given.x;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << c.given.w;
        expect_near(got[0], *c.taken, 1e-6F);
    }
    EXPECT_EQ(fusion.orientation(), Quat::identity());
}

TEST_F(Fusion, NonNumbersAreSkippedAndTheNextSampleGoesOn) {
    auto fusion = make();
    fusion.handle_event(imu(0, {0, 0, 1}));
    fusion.handle_event(imu(1000, {kNaN, 0, 0}));
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(fusion.orientation(), Quat::identity());
    // The skipped sample's timestamp still counts.
    fusion.handle_event(imu(2000, {0, 0, 1}));
    auto got = updates();
    ASSERT_EQ(got.size(), 1u);
    expect_near(got[0], quat_y(0.0005F), 1e-7F);
    // Orientations from the glasses that are not finite never reach the scene.
    fusion.handle_event(optra::Quaternion{kNaN, 0, 0, 0});
    fusion.handle_event(optra::EulerAngles{{std::numeric_limits<float>::infinity(), 0, 0}});
    EXPECT_TRUE(updates().empty());
}

TEST_F(Fusion, OtherEventsTurnNothing) {
    auto fusion = make();
    fusion.start_calibration();
    events();
    for (optra::DriverEvent e :
         {optra::DriverEvent(optra::Key{1}), optra::DriverEvent(optra::Idle{}),
          optra::DriverEvent(optra::ProximityNear{}), optra::DriverEvent(optra::ProximityFar{}),
          optra::DriverEvent(optra::AmbientLight{7}), optra::DriverEvent(optra::McuMessage{})})
        fusion.handle_event(e);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(fusion.orientation(), Quat::identity());
}

TEST_F(Fusion, CalibrationCompletesOnTheFirstSampleAfterFiveSeconds) {
    base::log::Capture log;
    base::out::CaptureLines out;
    auto fusion = make("XREAL Air 2 Pro");
    EXPECT_FALSE(fusion.is_calibrated());
    fusion.start_calibration();
    EXPECT_EQ(texts(events()), std::vector<std::string>{"CalibrationStarted(true)"});

    // 60 samples over 4.9 s: gyro alternating 0.1 / 0.3 (mean 0.2), with a magnetometer only 49 times.
    for (std::uint64_t i = 0; i < 60; ++i) {
        clock.set(1'000'000 + i * 4900 / 59);
        const float g = i % 2 ? 0.3F : 0.1F;
        if (i < 49)
            fusion.handle_event(optra::ImuWithMagnetometer{i * 1000, {0, 9.0F, 1.0F}, {g, 0, -g}, {5, 5, 5}});
        else
            fusion.handle_event(optra::Imu{i * 1000, {0, 9.0F, 1.0F}, {g, 0, -g}});
    }
    auto during = events();
    ASSERT_FALSE(during.empty());
    EXPECT_EQ(to_text(during.front()), "CalibrationProgress(0.0)");
    EXPECT_EQ(to_text(during.back()), "CalibrationProgress(0.98)");
    EXPECT_TRUE(out.lines().empty());

    clock.set(1'005'000);
    fusion.handle_event(imu(61'000, {0.2F, 0, -0.2F}, {0, 9.0F, 1.0F}));
    auto done = texts(events());
    ASSERT_GE(done.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(done.end() - 3, done.end()),
              (std::vector<std::string>{"CalibrationProgress(1.0)", "CalibrationStarted(false)",
                                        "Calibrated(true)"}));
    EXPECT_EQ(out.lines(), std::vector<std::string>{"Calibration auto-completing after 5000ms"});
    EXPECT_FALSE(fusion.is_calibrating());

    const CalibrationData& data = fusion.calibration();
    EXPECT_NEAR(data.gyro_bias[0], 0.2F, 1e-6F);
    EXPECT_EQ(data.gyro_bias[1], 0.0F);
    EXPECT_NEAR(data.gyro_bias[2], -0.2F, 1e-6F);
    EXPECT_NEAR(data.accel_bias[1], 9.0F, 1e-5F);
    EXPECT_EQ(data.mag_bias, (Vec3f{0, 0, 0}));  // 49 entries: left as it was
    EXPECT_EQ(data.quat_bias, (Quat4f{0, 0, 0, 1}));
    EXPECT_TRUE(fusion.is_calibrated());

    const fs::path file = folder / "calibration_data_xreal_air_2_pro.json";
    EXPECT_EQ(fusion.calibration_path(), file);
    EXPECT_EQ(jsonio::from_json<CalibrationData>(testsupport::file_text(file)).value(), data);
    EXPECT_TRUE(log.contains(base::log::Level::Info, "ar_bridge::fusion_data", "Calibration complete"));
    EXPECT_TRUE(
        log.contains(base::log::Level::Info, "ar_bridge::fusion_data", "Mag bias: [[0.0, 0.0, 0.0]]"));
    EXPECT_TRUE(log.contains(base::log::Level::Info, "ar_bridge::fusion_data",
                             "Quat bias: Quat(0.0, 0.0, 0.0, 1.0)"));

    // Idle now: samples send no progress, and the bias enters the integration.
    const Quat before = fusion.orientation();
    fusion.handle_event(imu(62'000, {0.2F, 0, -0.2F}));
    EXPECT_EQ(texts(events()).size(), 1u);
    expect_near(fusion.orientation(), before, 1e-6F);
}

TEST_F(Fusion, QuaternionSamplesLastAcrossCalibrations) {
    auto fusion = make("Viture One");
    // Unit quaternions (w, 0, 0, z).
    auto calibrate_with = [&](float z, int count) {
        const float w = std::sqrt(1.0F - z * z);
        fusion.start_calibration();
        for (int i = 0; i < count; ++i) fusion.handle_event(optra::Quaternion{w, 0, 0, z});
        clock.advance(5000);
        fusion.handle_event(optra::Quaternion{w, 0, 0, z});
        events();
    };
    calibrate_with(0.5F, 29);  // 30 quaternions: too few
    EXPECT_EQ(fusion.calibration().quat_bias, (Quat4f{0, 0, 0, 1}));
    EXPECT_FALSE(fusion.is_calibrated());
    calibrate_with(0.25F, 29);  // 60 in all: the mean of both calibrations
    EXPECT_NEAR(fusion.calibration().quat_bias[2], 0.375F, 1e-6F);
    EXPECT_NEAR(fusion.calibration().quat_bias[3], (std::sqrt(0.75F) + std::sqrt(0.9375F)) / 2.0F, 1e-6F);
    EXPECT_TRUE(fusion.is_calibrated());
}

TEST_F(Fusion, OnlyTheNewestHundredSamplesCount) {
    auto fusion = make();
    fusion.start_calibration();
    for (std::uint64_t i = 0; i < 150; ++i) fusion.handle_event(imu(i * 1000, {i < 50 ? 9.0F : 1.0F, 0, 0}));
    clock.advance(5000);
    fusion.handle_event(imu(150'000, {1.0F, 0, 0}));
    EXPECT_EQ(fusion.calibration().gyro_bias[0], 1.0F);
}

TEST_F(Fusion, StopAndRestartAndAClockThatWentBack) {
    auto fusion = make();
    fusion.start_calibration();
    clock.advance(4000);
    fusion.handle_event(optra::Quaternion{});
    fusion.stop_calibration();
    EXPECT_EQ(texts(events()),
              (std::vector<std::string>{"CalibrationStarted(true)", "UpdateImu([0.0, 0.0, 0.0, 1.0])",
                                        "CalibrationProgress(0.8)", "CalibrationStarted(false)"}));
    clock.advance(5000);
    fusion.handle_event(optra::Quaternion{});
    EXPECT_EQ(texts(events()), std::vector<std::string>{"UpdateImu([0.0, 0.0, 0.0, 1.0])"});
    EXPECT_FALSE(fusion.is_calibrated());

    // A second start restarts the window.
    fusion.start_calibration();
    clock.advance(4000);
    fusion.start_calibration();
    clock.advance(2500);
    fusion.handle_event(optra::Quaternion{});
    EXPECT_EQ(texts(events()).back(), "CalibrationProgress(0.5)");

    // The clock went back: long past the window.
    clock.set(1);
    fusion.handle_event(optra::Quaternion{});
    auto ended = texts(events());
    EXPECT_EQ(std::vector<std::string>(ended.end() - 3, ended.end()),
              (std::vector<std::string>{"CalibrationProgress(1.0)", "CalibrationStarted(false)",
                                        "Calibrated(true)"}));
}

TEST_F(Fusion, ResetZeroesTheFileAndSendsCalibratedFalseOnly) {
    fs::create_directories(folder);
    const fs::path file = folder / "calibration_data_rokid_max.json";
    std::ofstream(file)
        << R"({"gyro_bias":[1,2,3],"accel_bias":[4,5,6],"mag_bias":[7,8,9],"quat_bias":[0,0,0.5,1]})";
    auto fusion = make("Rokid Max");
    EXPECT_TRUE(fusion.is_calibrated());
    fusion.start_calibration();
    events();
    fusion.reset_calibration();
    EXPECT_EQ(texts(events()), std::vector<std::string>{"Calibrated(false)"});
    EXPECT_FALSE(fusion.is_calibrating());
    EXPECT_EQ(fusion.calibration(), CalibrationData{});
    EXPECT_EQ(jsonio::from_json<CalibrationData>(testsupport::file_text(file)).value(), CalibrationData{});
    // The reset lasts across restarts.
    EXPECT_FALSE(make("Rokid Max").is_calibrated());
}

TEST(FusionCalibrated, AnyBiasOtherThanTheDefaultCounts) {
    const struct {
        const char* json;
        bool calibrated;
    } cases[] = {
        {R"([[0,0,0],[0,0,0],[0,0,0],[0,0,0,1]])", false},
        {R"([[0,0,0],[0,0,0],[3,3,3],[0,0,0,1]])", false},  // the magnetometer is not looked at
        {R"([[0,0,1e-9],[0,0,0],[0,0,0],[0,0,0,1]])", true},
        {R"([[0,0,0],[0,-2,0],[0,0,0],[0,0,0,1]])", true},
        {R"([[0,0,0],[0,0,0],[0,0,0],[0,0,0,0.9]])", true},
    };
    for (const auto& c : cases) {
        testsupport::TempEnv env;
        std::ofstream(env.root() / "calibration_data_x.json") << c.json;
        auto [tx, rx] = base::bounded<FusionEvent>(4);
        auto fusion = FusionData::create("X", std::nullopt, tx, env.root());
        ASSERT_TRUE(fusion);
        EXPECT_EQ(fusion->is_calibrated(), c.calibrated) << c.json;
    }
}

TEST_F(Fusion, DamagedFileIsMovedAsideAndReplacedByTheDefault) {
    fs::create_directories(folder);
    const fs::path file = folder / "calibration_data_xreal_air.json";
    std::ofstream(file) << R"({"gyro_bias":[1,2,3],"accel_bias":[4,5,6],"quat_bias":[0,0,0,1]})";
    base::out::CaptureLines out;
    auto fusion = make();
    ASSERT_EQ(out.lines().size(), 2u);
    EXPECT_EQ(out.lines()[0].rfind("Failed to load persistent data: missing field `mag_bias`", 0), 0u);
    EXPECT_EQ(out.lines()[1], "Deleted Persistent file: " + file.string());
    EXPECT_EQ(fusion.calibration(), CalibrationData{});
    EXPECT_EQ(testsupport::file_text(file), jsonio::to_json_pretty(CalibrationData{}));
    EXPECT_TRUE(fs::exists(file.string() + ".bad"));
}

TEST_F(Fusion, FileThatCannotBeSetUpIsAnError) {
    fs::create_directories(folder / "calibration_data_xreal_air.json");
    auto [tx, receiver] = base::bounded<FusionEvent>(4);
    base::out::CaptureLines out;
    auto fusion = FusionData::create("XREAL Air", std::nullopt, tx, folder, clock.clock());
    ASSERT_FALSE(fusion);
    EXPECT_EQ(fusion.error().kind(), lodex::PersistentResourceError::Kind::Filesystem);
    EXPECT_TRUE(drain(receiver).empty());
}

TEST_F(Fusion, SaveFailuresAreLoggedAndTheEventsStillSent) {
    base::log::Capture log;
    auto fusion = make();
    // A folder in place of the file: every save fails from now on.
    const fs::path file = folder / "calibration_data_xreal_air.json";
    fs::remove(file);
    fs::create_directories(file);
    fusion.start_calibration();
    for (std::uint64_t i = 0; i < 50; ++i) fusion.handle_event(imu(i * 1000, {0.5F, 0, 0}));
    clock.advance(5000);
    fusion.handle_event(imu(50'000, {0.5F, 0, 0}));
    auto done = texts(events());
    EXPECT_EQ(done.back(), "Calibrated(true)");
    EXPECT_EQ(fusion.calibration().gyro_bias[0], 0.5F);  // kept in memory
    auto has_error_starting = [&](std::string_view prefix) {
        for (const auto& r : log.records())
            if (r.level == base::log::Level::Error && r.target == "ar_bridge::fusion_data" &&
                r.message.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has_error_starting("Error updating calibration data: Filesystem("));
    fusion.reset_calibration();
    EXPECT_TRUE(has_error_starting("Error resetting calibration data: Filesystem("));
    EXPECT_EQ(texts(events()), std::vector<std::string>{"Calibrated(false)"});
}

TEST_F(Fusion, NonFiniteSamplesNeverReachTheFile) {
    auto fusion = make();
    fusion.start_calibration();
    for (std::uint64_t i = 0; i < 60; ++i)
        fusion.handle_event(
            imu(i * 1000, {i == 7 ? kNaN : 0.5F, 0.25F, 0}, {std::numeric_limits<float>::infinity(), 0, 0}));
    clock.advance(5000);
    fusion.handle_event(imu(60'000, {0.5F, 0.25F, 0}));
    // A bias whose mean is not finite is left as it was.
    EXPECT_EQ(fusion.calibration().gyro_bias, (Vec3f{0, 0, 0}));
    EXPECT_EQ(fusion.calibration().accel_bias, (Vec3f{0, 0, 0}));
    EXPECT_EQ(jsonio::from_json<CalibrationData>(testsupport::file_text(fusion.calibration_path())).value(),
              CalibrationData{});
}

TEST_F(Fusion, ClosedQueueDropsUpdatesSilentlyAndLogsTheOthers) {
    base::log::Capture log;
    auto fusion = make();
    rx.close();
    fusion.handle_event(imu(0));
    fusion.handle_event(imu(1000, {1, 0, 0}));
    fusion.handle_event(optra::Quaternion{});
    auto errors_logged = [&] {
        int n = 0;
        for (const auto& r : log.records()) n += r.level == base::log::Level::Error ? 1 : 0;
        return n;
    };
    EXPECT_EQ(errors_logged(), 0);
    fusion.start_calibration();
    fusion.handle_event(optra::Quaternion{});
    fusion.stop_calibration();
    fusion.reset_calibration();
    int errors = 0;
    for (const auto& r : log.records())
        if (r.level == base::log::Level::Error) {
            ++errors;
            EXPECT_EQ(r.target, "ar_bridge::fusion_data");
            EXPECT_EQ(r.message, "Error sending event: \"SendError(..)\"");
        }
    EXPECT_EQ(errors, 3);
}
