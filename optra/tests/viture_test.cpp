#include <gtest/gtest.h>

#include <cmath>

#include "base/log.hpp"
#include "base/out.hpp"
#include "packets.hpp"
#include "sim_fixture.hpp"
#include "viture/viture.hpp"

using optra::sim::ReadStep;
using packets::Buf;
using packets::Bytes;

namespace {

Bytes quaternion_payload(float q20, float q24, float q28, float q32) {
    return Buf(36).f32be(20, q20).f32be(24, q24).f32be(28, q28).f32be(32, q32);
}

Bytes euler_payload(float a0, float a1, float a2) {
    return Buf(12).f32be(0, a0).f32be(4, a1).f32be(8, a2);
}

struct Viture : ::testing::Test {
    base::out::CaptureLines lines;
    SimFixture sim;
    std::shared_ptr<optra::sim::SimDevice> command, sensor;

    optra::GlassesDevicePtr open(std::uint16_t product = 0x1015) {
        sensor = sim.add("imu", 0x35CA, product, 0);
        command = sim.add("cmd", 0x35CA, product, 1);
        command->set_responder([](const Bytes& w) -> std::vector<ReadStep> {
            return {ReadStep::report(packets::viture_report(w.at(15), {0}))};
        });
        auto opened = optra::viture::open_viture(sim.hid());
        EXPECT_TRUE(opened) << opened.error().debug();
        return opened ? std::move(*opened) : nullptr;
    }
};

}  // namespace

TEST(VitureCommand, StreamOnPacketAsGiven) {
    // 00, FF FE, CRC 27 25, 0D 00, eight zeros, 15, three zeros, 01, zeros to 65 bytes.
    Bytes expected =
        Buf(65).u8(1, 0xFF).u8(2, 0xFE).u8(3, 0x27).u8(4, 0x25).u8(5, 0x0D).u8(15, 0x15).u8(19, 0x01);
    auto built = optra::viture::build_viture_command(0x15, 1);
    EXPECT_EQ(Bytes(built.begin(), built.end()), expected);
    const std::uint8_t body[] = {0x0D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x15, 0, 0, 0, 0x01};
    EXPECT_EQ(packets::slow_crc16_xmodem(body, sizeof body), 0x2527);
    const char check[] = "123456789";
    EXPECT_EQ(packets::slow_crc16_xmodem(reinterpret_cast<const std::uint8_t*>(check), 9), 0x31C3);
}

TEST_F(Viture, OpeningSequenceAndRelease) {
    base::log::Capture log(base::log::Level::Debug);
    auto glasses = open();
    ASSERT_TRUE(glasses);
    EXPECT_EQ(glasses->model_name(), "Viture One Lite");
    EXPECT_EQ(glasses->pitch_adjustment(), 6.0F);
    EXPECT_EQ(glasses->serial_number().value(), "-");
    auto on = optra::viture::build_viture_command(0x15, 1);
    auto frequency = optra::viture::build_viture_command(0x18, 1);
    EXPECT_EQ(command->writes(),
              (std::vector<Bytes>{Bytes(on.begin(), on.end()), Bytes(frequency.begin(), frequency.end())}));
    EXPECT_TRUE(sensor->writes().empty());
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"IMU frequency command response: CMD=0x18, CRC=OK"});
    EXPECT_TRUE(log.contains(base::log::Level::Debug, "optra::viture::viture", "Setting IMU to: ON"));

    glasses.reset();
    auto off = optra::viture::build_viture_command(0x15, 0);
    EXPECT_EQ(command->writes().back(), Bytes(off.begin(), off.end()));
    EXPECT_EQ(lines.lines().back(), "Dropping Viture");
    EXPECT_FALSE(command->is_open());
    EXPECT_FALSE(sensor->is_open());
}

TEST_F(Viture, FrequencyAnswerLines) {
    struct Case {
        std::vector<ReadStep> answer;
        std::string line;
    } cases[] = {
        {{ReadStep::fail("x")}, "Failed to read response for IMU frequency command (this may be normal)"},
        {{ReadStep::timeout()}, "No response received for IMU frequency command (this may be normal)"},
        {{ReadStep::report(packets::viture_report(0x0118, {1}, true))},
         "IMU frequency command response: CMD=0x118, CRC=FAIL"},
    };
    for (const Case& c : cases) {
        lines.clear();
        SimFixture fresh;
        fresh.add("imu", 0x35CA, 0x1131, 0);
        auto cmd = fresh.add("cmd", 0x35CA, 0x1131, 1);
        cmd->set_responder([&c](const Bytes& w) -> std::vector<ReadStep> {
            if (w.at(15) == 0x18) return c.answer;
            return {};
        });
        testing::internal::CaptureStderr();
        auto glasses = optra::viture::open_viture(fresh.hid());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(glasses);
        EXPECT_EQ((*glasses)->model_name(), "Viture Luma");
        EXPECT_TRUE(lines.contains(c.line)) << c.line;
    }
}

TEST_F(Viture, OrientationReports) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    sensor->push_report(packets::viture_report(0x0101, quaternion_payload(0, 0, 0, 1)));
    auto q = as<optra::Quaternion>(glasses->next_event().value());
    EXPECT_EQ(q, (optra::Quaternion{1, 0, -0.0F, -0.0F}));
    EXPECT_TRUE(std::signbit(q.y) && std::signbit(q.z));
    sensor->push_report(packets::viture_report(0x0101, quaternion_payload(0.1F, 0.2F, 0.3F, 0.9F)));
    EXPECT_EQ(as<optra::Quaternion>(glasses->next_event().value()),
              (optra::Quaternion{0.9F, 0.2F, -0.1F, -0.3F}));
    // Euler angles 0, 0, 0: (w, x, y, z) = (C, D, -A, -B) = (0, 0, -1, -0).
    sensor->push_report(packets::viture_report(0x0101, euler_payload(0, 0, 0)));
    EXPECT_EQ(as<optra::Quaternion>(glasses->next_event().value()), (optra::Quaternion{0, 0, -1, -0.0F}));
    // Roll of 90 degrees about the first angle.
    sensor->push_report(packets::viture_report(0x0101, euler_payload(90, 0, 0)));
    q = as<optra::Quaternion>(glasses->next_event().value());
    const float s = std::sin(90 * 0.017453292F * 0.5F), c = std::cos(90 * 0.017453292F * 0.5F);
    EXPECT_FLOAT_EQ(q.w, 0);
    EXPECT_FLOAT_EQ(q.x, s);
    EXPECT_FLOAT_EQ(q.y, -c);
    EXPECT_FLOAT_EQ(q.z, 0);
}

TEST_F(Viture, BadReportsAreSkippedWithTheirLines) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    lines.clear();
    testing::internal::CaptureStderr();
    sensor->push_report(Bytes(17, 0));
    sensor->push_report(packets::viture_report(0x0101, {}));  // length 12: empty payload
    sensor->push_report(Buf(64).u16(4, 11));                  // length field too small
    sensor->push_report(Buf(64).u16(4, 200));                 // length field past the report
    Bytes truncated = packets::viture_report(0x0101, quaternion_payload(0, 0, 0, 1));
    truncated.resize(40);  // payload 36 needs 54 bytes
    sensor->push_report(truncated);
    Bytes nan_euler = packets::viture_report(0x0101, euler_payload(std::nanf(""), 0, 0));
    sensor->push_report(nan_euler);
    auto event = glasses->next_event();
    std::string errors = testing::internal::GetCapturedStderr();
    // The NaN angles give the identity fallback, mapped like any other.
    EXPECT_EQ(as<optra::Quaternion>(event.value()), (optra::Quaternion{0, 0, -1, -0.0F}));
    EXPECT_NE(errors.find("parse_response: response too short (length 17)\n"), std::string::npos);
    EXPECT_NE(errors.find("parse_response: payload_len_field 11 too small\n"), std::string::npos);
    EXPECT_NE(errors.find("parse_response: payload_len_field 200 too large\n"), std::string::npos);
    EXPECT_NE(errors.find("parse_response: data_len 36 inconsistent with total_rsp_len 40 or packet size\n"),
              std::string::npos);
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{
                  "Failed to parse IMU packet", "Failed to parse IMU packet", "Failed to parse IMU packet",
                  "Failed to parse IMU packet", "Failed to parse IMU packet",
                  "Invalid quaternion magnitude from Euler angles: nan, using identity"}));
}

TEST_F(Viture, WrongCrcStillGivesItsQuaternion) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    Bytes report = packets::viture_report(0x0101, quaternion_payload(0, 0, 0, 1), true);
    const std::uint16_t field = static_cast<std::uint16_t>(report[2] | (report[3] << 8));
    const std::uint16_t right = static_cast<std::uint16_t>(field ^ 0x5A5A);
    sensor->push_report(report);
    testing::internal::CaptureStderr();
    auto event = glasses->next_event();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(as<optra::Quaternion>(event.value()).w, 1.0F);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "parse_response: CRC mismatch. Expected %04X, Got %04X for CmdID 0101\n", right, field);
    EXPECT_EQ(errors, expected);
}

TEST_F(Viture, SilenceHandsBackIdleAndReadErrorsEnd) {
    auto glasses = open();
    ASSERT_TRUE(glasses);
    lines.clear();
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(glasses->next_event().value()));
    EXPECT_EQ(lines.lines(), std::vector<std::string>{"IMU data length invalid: 0"});
    sensor->push_read_error("unplugged");
    EXPECT_EQ(glasses->next_event().error(), optra::DriverError::hid("unplugged"));
}

TEST(VitureModel, ProductTable) {
    struct Case {
        std::uint16_t product;
        const char* name;
        std::optional<float> pitch;
    } cases[] = {{0x1011, "Viture One", 6.0F},       {0x1013, "Viture One", 6.0F},
                 {0x1017, "Viture One", 6.0F},       {0x1015, "Viture One Lite", 6.0F},
                 {0x101B, "Viture One Lite", 6.0F},  {0x1019, "Viture Pro", 3.0F},
                 {0x101D, "Viture Pro", 3.0F},       {0x1131, "Viture Luma", -8.5F},
                 {0x1121, "Viture Luma Pro", -8.5F}, {0x1141, "Viture Luma Pro", -8.5F},
                 {0x1012, "Viture", std::nullopt}};
    for (const Case& c : cases) {
        auto model = optra::viture::model_for_product(c.product);
        EXPECT_EQ(model.name, c.name);
        EXPECT_EQ(model.pitch_adjustment, c.pitch);
    }
}

TEST(VitureOpen, FailuresReleaseWhatWasOpened) {
    base::out::CaptureLines lines;
    SimFixture only_sensor;
    auto s = only_sensor.add("imu", 0x35CA, 0x1011, 0);
    EXPECT_EQ(optra::viture::open_viture(only_sensor.hid()).error().kind(),
              optra::DriverError::Kind::NotFound);
    EXPECT_EQ(s->open_count(), 1);
    EXPECT_FALSE(s->is_open());

    // An unopenable command interface is passed over for the next one.
    SimFixture second_command;
    second_command.add("cmd-a", 0x35CA, 0x1011, 1)->fail_open("busy");
    auto cmd_b = second_command.add("cmd-b", 0x35CA, 0x1011, 1);
    second_command.add("imu", 0x35CA, 0x1011, 0);
    auto opened = optra::viture::open_viture(second_command.hid());
    ASSERT_TRUE(opened);
    EXPECT_EQ(cmd_b->writes().size(), 2u);
    opened->reset();

    SimFixture failing;
    failing.add("imu", 0x35CA, 0x1011, 0);
    auto cmd = failing.add("cmd", 0x35CA, 0x1011, 1);
    cmd->fail_next_write("stalled");
    auto result = optra::viture::open_viture(failing.hid());
    EXPECT_EQ(result.error(), optra::DriverError::hid("stalled"));
    // The release switched the stream off again.
    auto off = optra::viture::build_viture_command(0x15, 0);
    EXPECT_EQ(cmd->writes().back(), Bytes(off.begin(), off.end()));
    EXPECT_TRUE(lines.contains("Dropping Viture"));
}
