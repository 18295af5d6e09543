#include <gtest/gtest.h>

#include "base/out.hpp"
#include "packets.hpp"
#include "sim_fixture.hpp"
#include "xreal_air/xreal_air.hpp"

using optra::sim::ReadStep;
using packets::Buf;
using packets::Bytes;

namespace {

// The sensor command as written: 00, AA, CRC-32 from the length on, length, id, data.
Bytes expected_imu_write(std::uint8_t cmd, const Bytes& data) {
    Buf b(65);
    b.u8(1, 0xAA).u16(6, static_cast<std::uint16_t>(data.size() + 3)).u8(8, cmd).bytes(9, data);
    Bytes raw = b;
    return Buf(65).bytes(0, raw).u32(2, packets::slow_crc32(raw.data() + 6, 3 + data.size()));
}

struct XrealAir : ::testing::Test {
    base::out::CaptureLines lines;
    SimFixture sim;
    std::shared_ptr<optra::sim::SimDevice> control, sensor;
    std::string config = R"({"IMU":{"device_1":{"accel_bias":[0.5,1e-05,2],"gyro_bias":[10,20,30]}}})";
    std::size_t chunk = 56;

    void add(std::uint16_t product = 0x0424, int control_if = 4, int sensor_if = 3) {
        control = sim.add("ctl", 0x3318, product, control_if);
        sensor = sim.add("imu", 0x3318, product, sensor_if);
        control->set_responder([](const Bytes& w) -> std::vector<ReadStep> {
            const auto cmd = static_cast<std::uint16_t>(w.at(15) | (w.at(16) << 8));
            if (cmd == 0x0015)
                return {ReadStep::report(packets::xreal_control(cmd, {0x00, 'A', 'B', 'C', '1', '2', '3'}))};
            return {};
        });
        sensor->set_responder([this](const Bytes& w) -> std::vector<ReadStep> {
            const std::uint8_t cmd = w.at(8);
            if (cmd == 0x14) {
                const auto n = static_cast<std::uint32_t>(config.size());
                return {ReadStep::report(packets::xreal_imu_answer(
                    cmd, {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 0, 0}))};
            }
            if (cmd == 0x15) {
                std::string part = config.substr(0, chunk);
                config.erase(0, part.size());
                return {ReadStep::report(packets::xreal_imu_answer(cmd, Bytes(part.begin(), part.end())))};
            }
            return {ReadStep::report(packets::xreal_imu_answer(cmd, {}))};
        });
    }

    optra::GlassesDevicePtr open() {
        auto device = optra::xreal_air::open_xreal_air(sim.hid());
        EXPECT_TRUE(device) << device.error().debug();
        return device ? std::move(*device) : nullptr;
    }
};

}  // namespace

TEST_F(XrealAir, OpeningSequenceReadsTheConfigAndStartsTheStream) {
    add();
    const std::size_t config_size = config.size();
    auto device = open();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->model_name(), "XREAL Air");
    EXPECT_EQ(device->pitch_adjustment(), std::nullopt);

    std::vector<Bytes> expected = {expected_imu_write(0x19, {0x00}), expected_imu_write(0x14, {})};
    for (std::size_t got = 0; got < config_size; got += chunk)
        expected.push_back(expected_imu_write(0x15, {}));
    expected.push_back(expected_imu_write(0x19, {0x01}));
    EXPECT_EQ(sensor->writes(), expected);
    // The serial probe: length 17, id 0x0015, CRC-32 of bytes 5..21.
    EXPECT_EQ(control->writes(), std::vector<Bytes>{packets::xreal_control(0x0015, {})});
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{"Accelerometer bias: [[0.5, 1e-5, 2.0]]",
                                        "Gyro bias: [[10.0, 20.0, 30.0]]", "Turning on IMU Stream"}));
    EXPECT_EQ(device->serial_number().value(), "ABC123");
}

TEST_F(XrealAir, ConfigLengthCommandIsWrittenAsGiven) {
    // 00 AA, CRC-32 of 03 00 14, then 03 00 14 and zeros.
    const std::uint8_t body[] = {0x03, 0x00, 0x14};
    const std::uint32_t crc = packets::slow_crc32(body, 3);
    Bytes expected = Buf(65).u8(1, 0xAA).u32(2, crc).u8(6, 0x03).u8(7, 0x00).u8(8, 0x14);
    auto built = optra::xreal_air::build_imu_command(0x14, {});
    ASSERT_TRUE(built);
    EXPECT_EQ(Bytes(built->begin(), built->end()), expected);
    // Standard CRC-32 check value.
    const char check[] = "123456789";
    EXPECT_EQ(packets::slow_crc32(reinterpret_cast<const std::uint8_t*>(check), 9), 0xCBF43926u);
}

TEST_F(XrealAir, ConfigFailuresArePrintedAndLeaveZeroBiases) {
    struct Case {
        std::string config;
        std::vector<std::string> lines;
    } cases[] = {
        {"",
         {"Failed to parse config: Invalid glasses config format (JSON parse error)",
          "Turning on IMU Stream"}},
        {R"({"IMU":null})",
         {"Warning: IMU configuration not found, using default biases", "Turning on IMU Stream"}},
        {R"({"IMU":{"x":1}})",
         {"Warning: IMU device configuration not found, using default biases", "Turning on IMU Stream"}},
        {"{\"a\":\"\xff\"}",
         {"Failed to parse config: Invalid glasses config (not utf-8)", "Turning on IMU Stream"}},
        {R"({"IMU":1} x)",
         {"Failed to parse config: Invalid glasses config format (JSON parse error)",
          "Turning on IMU Stream"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        lines.clear();
        sim = SimFixture();
        config = c.config;
        add();
        auto device = open();
        ASSERT_TRUE(device);
        EXPECT_EQ(lines.lines(), c.lines);
        EXPECT_EQ(sensor->writes().back(), expected_imu_write(0x19, {0x01}));
    }
}

TEST_F(XrealAir, BadConfigLengthAnswerAndSilentStreamStillOpen) {
    control = sim.add("ctl", 0x3318, 0x0428, 4);
    sensor = sim.add("imu", 0x3318, 0x0428, 3);
    sensor->set_responder([](const Bytes& w) -> std::vector<ReadStep> {
        if (w.at(8) == 0x14) return {ReadStep::report(packets::xreal_imu_answer(0x14, {1, 2, 3}))};
        if (w.at(8) == 0x19 && w.at(9) == 1) return {ReadStep::timeout()};
        return {ReadStep::report(packets::xreal_imu_answer(w.at(8), {}))};
    });
    auto device = open();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->model_name(), "XREAL Air 2");
    EXPECT_EQ(lines.lines(),
              (std::vector<std::string>{"Failed to parse config: Invalid config length",
                                        "Turning on IMU Stream", "Failed to start IMU stream: Packet timeout",
                                        "Failed to read Serial Packet timeout"}));
    EXPECT_EQ(device->next_event().error().kind(), optra::DriverError::Kind::PacketTimeout);
}

TEST_F(XrealAir, EmptyChunksDoNotLoopForever) {
    add();
    chunk = 0;
    auto device = open();
    ASSERT_TRUE(device);
    EXPECT_TRUE(lines.contains("Failed to parse config: Invalid glasses config (empty chunks)"));
}

TEST(XrealAirSample, DecodingTable) {
    const optra::xreal_air::ImuBiases zero{};
    struct Case {
        Bytes report;
        optra::Imu expected;
    } cases[] = {
        {packets::xreal_sample(1'500'999, 1, 256, 0x000100, 0, 0, 1, 1, 0, 0, 0),
         {1500, {}, {0.017453292F, 0, 0}}},
        {packets::xreal_sample(0, 1, 256, static_cast<std::int32_t>(0xFFFF00), 0, 0, 1, 1, 0, 0, 0),
         {0, {}, {-0.017453292F, 0, 0}}},
        {packets::xreal_sample(2000, 2, 1, 0, 3, 0, 1, 1000, 0, 0, 1000),
         {2, {0, 0, 9.81F}, {0, 2 * 3 * 0.017453292F, 0}}},
        {packets::xreal_sample(0, 1, 1, 0, 0, 0, 1, 2, -2, 0, 0), {0, {-9.81F, 0, 0}, {}}},
    };
    for (const Case& c : cases) {
        auto imu = optra::xreal_air::decode_imu_sample(c.report, zero);
        ASSERT_TRUE(imu);
        EXPECT_EQ(imu->timestamp, c.expected.timestamp);
        EXPECT_FLOAT_EQ(imu->gyro.x, c.expected.gyro.x);
        EXPECT_FLOAT_EQ(imu->gyro.y, c.expected.gyro.y);
        EXPECT_FLOAT_EQ(imu->accel.x, c.expected.accel.x);
        EXPECT_FLOAT_EQ(imu->accel.z, c.expected.accel.z);
    }
    // Biases go to x, y, z from elements 0, 2, 1.
    optra::xreal_air::ImuBiases biases;
    biases.gyro = {10, 20, 30};
    biases.accel = {1, 2, 3};
    auto imu =
        optra::xreal_air::decode_imu_sample(packets::xreal_sample(0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0), biases);
    ASSERT_TRUE(imu);
    EXPECT_EQ(imu->gyro, (optra::Vec3{10, 30, 20}));
    EXPECT_EQ(imu->accel, (optra::Vec3{1, 3, 2}));
    // Not a sample, or too short to be one.
    Bytes wrong = packets::xreal_sample(0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0);
    wrong[1] = 0x03;
    EXPECT_FALSE(optra::xreal_air::decode_imu_sample(wrong, zero));
    Bytes short_report = packets::xreal_sample(0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0);
    short_report.resize(41);
    EXPECT_FALSE(optra::xreal_air::decode_imu_sample(short_report, zero));
}

TEST_F(XrealAir, KeysDuringACommandComeFirstInArrivalOrder) {
    add();
    auto device = open();
    ASSERT_TRUE(device);
    control->set_responder([](const Bytes& w) -> std::vector<ReadStep> {
        const auto cmd = static_cast<std::uint16_t>(w.at(15) | (w.at(16) << 8));
        return {ReadStep::report(packets::xreal_control(0x6C05, {1})),
                ReadStep::report(packets::xreal_control(0x6C05, {0})),
                ReadStep::report(packets::xreal_control(cmd, {0, 5}))};
    });
    EXPECT_EQ(device->display_mode().value(), optra::GlassesDisplayMode::Mode0);
    sensor->push_report(packets::xreal_sample(7000, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_EQ(as<optra::Key>(device->next_event().value()).number, 0);
    EXPECT_EQ(as<optra::Key>(device->next_event().value()).number, 255);
    EXPECT_EQ(as<optra::Imu>(device->next_event().value()).timestamp, 7u);
    // A key arriving on its own is polled without waiting.
    control->push_report(packets::xreal_control(0x6C05, {3}));
    EXPECT_EQ(as<optra::Key>(device->next_event().value()).number, 2);
    EXPECT_EQ(control->read_timeouts().back(), 0);
}

TEST_F(XrealAir, ReportsThatAreNotSamplesNeverSurface) {
    add();
    auto device = open();
    ASSERT_TRUE(device);
    sensor->push_report(Buf(128).u8(0, 0x02).u8(1, 0x02));
    sensor->push_report(packets::xreal_sample(9000, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0));
    EXPECT_EQ(as<optra::Imu>(device->next_event().value()).timestamp, 9u);
    for (int i = 0; i < 64; ++i) sensor->push_report(Buf(128).u8(0, 0x05));
    // A flood of non-samples hands control back instead of reading on without end.
    EXPECT_TRUE(std::holds_alternative<optra::Idle>(device->next_event().value()));
}

TEST_F(XrealAir, DisplayModeTablesAndErrors) {
    add();
    auto device = open();
    ASSERT_TRUE(device);
    std::uint8_t mode_value = 0;
    std::uint8_t set_answer = 0;
    control->set_responder([&](const Bytes& w) -> std::vector<ReadStep> {
        const auto cmd = static_cast<std::uint16_t>(w.at(15) | (w.at(16) << 8));
        if (cmd == 0x0007) return {ReadStep::report(packets::xreal_control(cmd, {0, mode_value}))};
        if (cmd == 0x0008) return {ReadStep::report(packets::xreal_control(cmd, {set_answer}))};
        return {};
    });
    using M = optra::GlassesDisplayMode;
    const std::pair<std::uint8_t, M> reads[] = {{1, M::Mode0}, {5, M::Mode0}, {3, M::Mode1},  {8, M::Mode2},
                                                {4, M::Mode3}, {9, M::Mode3}, {10, M::Mode3}, {11, M::Mode3}};
    for (auto [value, mode] : reads) {
        mode_value = value;
        EXPECT_EQ(device->display_mode().value(), mode) << int(value);
    }
    mode_value = 2;
    EXPECT_EQ(device->display_mode().error().display(), "Unknown display mode");
    const std::pair<M, std::uint8_t> writes[] = {
        {M::Mode0, 1}, {M::Mode1, 3}, {M::Mode2, 8}, {M::Mode3, 11}, {M::Mode4, 9}};
    for (auto [mode, value] : writes) {
        ASSERT_TRUE(device->set_display_mode(mode));
        EXPECT_EQ(control->writes().back(), packets::xreal_control(0x0008, {value}));
    }
    set_answer = 1;
    EXPECT_EQ(device->set_display_mode(M::Mode1).error().display(), "Display mode setting unsuccessful");
}

TEST_F(XrealAir, ControlChannelErrors) {
    add();
    auto device = open();
    ASSERT_TRUE(device);
    // Malformed head while polling.
    control->push_report(Buf(64).u8(0, 0xFE));
    EXPECT_EQ(device->next_event().error().display(), "Malformed packet received");
    // A length field claiming more data than the packet holds.
    control->push_report(Buf(64).u8(0, 0xFD).u16(5, 17 + 43));
    EXPECT_EQ(device->next_event().error().display(), "Malformed packet received");
    control->push_read_error("device gone");
    EXPECT_EQ(device->next_event().error(), optra::DriverError::hid("device gone"));
    // Flooded by unrelated packets.
    control->set_responder([](const Bytes&) {
        return std::vector<ReadStep>(64, ReadStep::report(packets::xreal_control(0x1234, {})));
    });
    EXPECT_EQ(device->serial_number().error().display(), "Received too many unrelated packets");
    control->set_responder({});
    EXPECT_EQ(device->display_mode().error().kind(), optra::DriverError::Kind::PacketTimeout);
    control->set_responder([](const Bytes&) {
        return std::vector<ReadStep>{ReadStep::report(packets::xreal_control(0x0015, {0, 0xC3, 0x28}))};
    });
    EXPECT_EQ(device->serial_number().error().display(), "Serial number was not utf-8");
    control->fail_next_write("write failed");
    EXPECT_EQ(device->serial_number().error(), optra::DriverError::hid("write failed"));
}

TEST_F(XrealAir, UltraUsesInterfacesEightAndTwo) {
    // Interfaces of the other models are passed over for this product.
    sim.add("wrong", 0x3318, 0x0426, 4);
    add(0x0426, 8, 2);
    auto device = open();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->model_name(), "XREAL Air 2 Ultra");
    EXPECT_EQ(sim.backend->open_log(), (std::vector<std::string>{"path:ctl", "path:imu"}));
}

TEST_F(XrealAir, OpeningFailures) {
    EXPECT_EQ(optra::xreal_air::open_xreal_air(sim.hid()).error().kind(), optra::DriverError::Kind::NotFound);
    SimFixture only_control;
    only_control.add("ctl", 0x3318, 0x0432, 4);
    auto result = optra::xreal_air::open_xreal_air(only_control.hid());
    EXPECT_EQ(result.error().kind(), optra::DriverError::Kind::NotFound);
    SimFixture unopenable;
    unopenable.add("ctl", 0x3318, 0x0432, 4)->fail_open("denied");
    unopenable.add("ctl2", 0x3318, 0x0432, 4);
    EXPECT_EQ(optra::xreal_air::open_xreal_air(unopenable.hid()).error(), optra::DriverError::hid("denied"));
    EXPECT_EQ(unopenable.backend->open_log().size(), 1u);
}

TEST_F(XrealAir, ReleasingClosesBothDevices) {
    add();
    auto device = open();
    ASSERT_TRUE(device);
    const auto control_writes = control->writes().size();
    device.reset();
    EXPECT_FALSE(control->is_open());
    EXPECT_FALSE(sensor->is_open());
    EXPECT_EQ(control->writes().size(), control_writes);
}
