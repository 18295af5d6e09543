#include <gtest/gtest.h>

#include "nreal_light/nreal_light.hpp"
#include "packets.hpp"
#include "sim_fixture.hpp"
#include "testsupport/time_bound.hpp"

using optra::sim::ReadStep;
using packets::Buf;
using packets::Bytes;
namespace nl = optra::nreal_light;

namespace {

std::string config_text(float gyro_x, float accel_y) {
    return std::string(40, 'h') + "\n\n{\"IMU\":{\"device_1\":{\"gyro_bias\":[" + std::to_string(gyro_x) +
           ",0.5,0.25],\"accel_bias\":[0.125," + std::to_string(accel_y) +
           ",-1]}},\"other\":true}\n\ntrailer";
}

Bytes hub_command(std::uint8_t command, std::uint8_t argument) {
    return {0x02, command, argument, 0, 0, 0, 0};
}

struct NrealLight : ::testing::Test {
    SimFixture sim;
    std::shared_ptr<optra::sim::SimDevice> mcu, hub;
    std::string config = config_text(2, 4);
    std::size_t chunk = 100;
    std::size_t chunks_sent = 0;
    std::chrono::steady_clock::time_point now{};
    std::string display_answer = "1";

    void add() {
        mcu = sim.add("mcu", 0x0486, 0x573C);
        hub = sim.add("hub", 0x05A9, 0x0680);
        hub->set_responder([this](const Bytes& w) -> std::vector<ReadStep> {
            if (w.at(1) != 0x15) return {ReadStep::report(Buf(128).u8(0, 2))};
            std::string part = config.substr(0, chunk);
            config.erase(0, part.size());
            ++chunks_sent;
            if (part.empty()) return {ReadStep::report(Buf(128).u8(0, 2).u8(1, 0))};
            return {ReadStep::report(
                Buf(128).u8(0, 2).u8(1, 1).u8(2, static_cast<std::uint8_t>(part.size())).text(3, part))};
        });
        mcu->set_responder([this](const Bytes& w) -> std::vector<ReadStep> {
            const char category = static_cast<char>(w.at(2));
            const char command = static_cast<char>(w.at(4));
            if (category == 0x40 && command == 'K') return {};
            std::string data = "ok";
            if (category == '3' && command == '3') data = display_answer;
            if (category == '3' && command == 'C') data = "NR-0042";
            if (category == '1' && command == '3') data = std::string(1, static_cast<char>(w.at(6)));
            return {ReadStep::report(packets::nreal_mcu(static_cast<char>(category + 1), command, data))};
        });
    }

    optra::GlassesDevicePtr open() {
        auto opened = nl::open_nreal_light(sim.hid(), [this] { return now; });
        EXPECT_TRUE(opened) << opened.error().debug();
        return opened ? std::move(*opened) : nullptr;
    }
};

}  // namespace

TEST(NrealPackets, SerializedReportsMatchTheLayout) {
    auto built = nl::serialize_mcu_packet({'1', 'L', {'1'}});
    ASSERT_TRUE(built);
    EXPECT_EQ(Bytes(built->begin(), built->end()), packets::nreal_mcu('1', 'L', "1"));
    EXPECT_TRUE(nl::serialize_mcu_packet({'1', 'L', Bytes(45, 'a')}));
    EXPECT_FALSE(nl::serialize_mcu_packet({'1', 'L', Bytes(46, 'a')}));
    // A CRC with fewer than eight digits is right-aligned with spaces.
    for (int i = 0; i < 100000; ++i) {
        std::string data = std::to_string(i);
        std::string text = std::string("\x02:1:L:") + data + ":0:";
        if (packets::slow_crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) >=
            0x10000000u)
            continue;
        auto packet = nl::serialize_mcu_packet({'1', 'L', Bytes(data.begin(), data.end())});
        ASSERT_TRUE(packet);
        EXPECT_EQ((*packet)[text.size()], ' ');
        EXPECT_EQ(Bytes(packet->begin(), packet->end()), packets::nreal_mcu('1', 'L', data));
        return;
    }
    FAIL() << "no short CRC found";
}

TEST(NrealPackets, ParsingReportsAndMalformedOnes) {
    auto packet = nl::parse_mcu_packet(packets::nreal_mcu('5', 'K', "UP"));
    ASSERT_TRUE(packet);
    EXPECT_EQ(*packet, (nl::NrealMcuPacket{'5', 'K', {'U', 'P'}}));
    EXPECT_EQ(nl::parse_mcu_packet(Buf(64).text(0, "\x02:4:C:\x03").take())->data, Bytes{});
    const char* malformed[] = {"\x02\x03:5:K:UP:\x03", "\x01:5:K:UP:\x03", "\x02:5:K:UP:0:", "\x02:5:K\x03",
                               "\x02::K:UP\x03",       "\x02:5::UP\x03",   "\x02:5:\x03",    ""};
    for (const char* text : malformed) {
        Bytes report = Buf(64).text(0, text);
        if (std::string(text) == "\x02:5:K:UP:0:") std::fill(report.begin() + 12, report.end(), 'z');
        auto result = nl::parse_mcu_packet(report);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().display(), "Malformed packet received");
    }
}

TEST(NrealPackets, AmbientLightNumbers) {
    auto parse = [](const std::string& s) { return nl::parse_ambient_light(Bytes(s.begin(), s.end())); };
    EXPECT_EQ(parse("+1F").value(), 31);
    EXPECT_EQ(parse("fFfF").value(), 65535);
    EXPECT_EQ(parse("0FFFF").value(), 65535);
    EXPECT_EQ(parse("0").value(), 0);
    for (const char* bad : {"", "+", "-1", "10000", "1g", "++1"})
        EXPECT_EQ(parse(bad).error().display(), "Invalid number in ambient light msg") << bad;
    EXPECT_EQ(nl::parse_ambient_light(Bytes{0xFF}).error().display(), "Invalid utf-8 in ambient light msg");
}

TEST(NrealPackets, McuEventTable) {
    struct Case {
        char category, command;
        std::string data;
        std::optional<optra::DriverEvent> event;
    } cases[] = {
        {'5', 'K', "UP", optra::Key{0}},
        {'5', 'K', "DN", optra::Key{1}},
        {'5', 'K', "UPX", std::nullopt},
        {'5', 'L', "1F", optra::AmbientLight{31}},
        {'5', 'P', "near", optra::ProximityNear{}},
        {'5', 'P', "away", optra::ProximityFar{}},
        {'5', 'P', "Near", std::nullopt},
        {'5', 'S', "anything", optra::McuMessage{}},
        {'5', 'Z', "", std::nullopt},
        {'4', 'K', "UP", std::nullopt},
    };
    for (const Case& c : cases) {
        auto event =
            nl::mcu_event({static_cast<std::uint8_t>(c.category), static_cast<std::uint8_t>(c.command),
                           Bytes(c.data.begin(), c.data.end())});
        ASSERT_TRUE(event);
        EXPECT_EQ(*event, c.event) << c.command << c.data;
    }
}

TEST(NrealPackets, ImuDecodingAppliesBiasesBeforeTheSignChange) {
    const nl::Biases zero{};
    auto imu = nl::decode_imu_report(packets::nreal_imu(3'000'999, 1, 2, 180, 0, -90, 3, 1, 1, -2, 0), zero);
    ASSERT_TRUE(imu);
    EXPECT_EQ(imu->timestamp, 3000u);
    EXPECT_FLOAT_EQ(imu->gyro.x, 90 * 0.017453292F);
    EXPECT_FLOAT_EQ(imu->gyro.z, 45 * 0.017453292F);
    EXPECT_FLOAT_EQ(imu->accel.x, 3 * 9.81F);
    EXPECT_FLOAT_EQ(imu->accel.y, 6 * 9.81F);
    nl::Biases biases{{1, 2, 3}, {4, 5, 6}};
    imu = nl::decode_imu_report(packets::nreal_imu(0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0), biases);
    ASSERT_TRUE(imu);
    EXPECT_EQ(imu->gyro, (optra::Vec3{-1, 2, 3}));
    EXPECT_EQ(imu->accel, (optra::Vec3{-4, 5, 6}));
    EXPECT_FALSE(nl::decode_imu_report(Buf(128).u8(0, 2).take(), zero));
    EXPECT_FALSE(nl::decode_imu_report(Bytes(99, 1), zero));
}

TEST(NrealConfig, StartTokensEndTokensAndBiases) {
    auto biases_of = [](const std::string& s) { return nl::biases_from_config(Bytes(s.begin(), s.end())); };
    auto two = biases_of(config_text(1, 1) + config_text(7, 8));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->gyro, (optra::Vec3{7, 0.5F, 0.25F}));
    EXPECT_EQ(two->accel, (optra::Vec3{0.125F, 8, -1}));
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {std::string(40, 'h') + "\n\n{\"IMU\":1", "Invalid glasses config format (no end token)"},
        {std::string(40, 'h') + "\n\n{nope}\n\n", "Invalid glasses config format (JSON parse error)"},
        {std::string(40, 'h') + "\n\n{\"a\":\"\xff\"}\n\n", "Invalid glasses config format (no start token)"},
        {std::string(10, 'h') + "\n\n{\"IMU\":1}\n\n" + std::string(30, 'x'),
         "Invalid glasses config format (no start token)"},
        {"ab", "Invalid glasses config format (no start token)"},
        {std::string(40, 'h') + "\n\n{\"IMU\":{\"device_1\":{\"gyro_bias\":[1,2]}}}\n\n",
         "Invalid glasses config format (no IMU biases)"},
    };
    for (const Case& c : cases) EXPECT_EQ(biases_of(c.text).error().display(), c.error) << c.text;
}

TEST_F(NrealLight, OpeningSequence) {
    add();
    chunk = 37;
    const std::size_t size = config.size();
    auto glasses = open();
    ASSERT_TRUE(glasses);
    EXPECT_EQ(glasses->model_name(), "Nreal Light");
    EXPECT_EQ(glasses->pitch_adjustment(), std::nullopt);
    EXPECT_EQ(sim.backend->open_log(), (std::vector<std::string>{"id:0486:573c", "id:05a9:0680"}));
    std::vector<Bytes> expected_hub = {hub_command(0x19, 0), hub_command(0x14, 0)};
    for (std::size_t i = 0; i < (size + chunk - 1) / chunk + 1; ++i)
        expected_hub.push_back(hub_command(0x15, 0));
    expected_hub.push_back(hub_command(0x19, 1));
    EXPECT_EQ(hub->writes(), expected_hub);
    EXPECT_EQ(mcu->writes(),
              (std::vector<Bytes>{packets::nreal_mcu('@', '3', "1"), packets::nreal_mcu('1', 'L', "1"),
                                  packets::nreal_mcu('1', 'N', "1")}));
    // Biases from the configuration: gyro x 2, accel y 4.
    hub->push_report(packets::nreal_imu(0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0));
    auto imu = as<optra::Imu>(glasses->next_event().value());
    EXPECT_EQ(imu.gyro, (optra::Vec3{-2, 0.5F, 0.25F}));
    EXPECT_EQ(imu.accel, (optra::Vec3{-0.125F, 4, -1}));
    EXPECT_EQ(glasses->serial_number().value(), "NR-0042");
    glasses.reset();
    EXPECT_FALSE(mcu->is_open());
    EXPECT_FALSE(hub->is_open());
}

TEST_F(NrealLight, DisplayModes) {
    add();
    auto glasses = open();
    ASSERT_TRUE(glasses);
    using M = optra::GlassesDisplayMode;
    const std::pair<const char*, M> reads[] = {
        {"1", M::Mode0}, {"2", M::Mode2}, {"3", M::Mode1}, {"4", M::Mode3}};
    for (auto [answer, mode] : reads) {
        display_answer = answer;
        EXPECT_EQ(glasses->display_mode().value(), mode);
    }
    for (const char* bad : {"", "5"}) {
        display_answer = bad;
        EXPECT_EQ(glasses->display_mode().error().display(), "Unknown display mode");
    }
    const std::pair<M, char> writes[] = {{M::Mode0, '1'}, {M::Mode1, '3'}, {M::Mode2, '2'}, {M::Mode4, '4'}};
    for (auto [mode, digit] : writes) {
        ASSERT_TRUE(glasses->set_display_mode(mode));
        EXPECT_EQ(mcu->writes().back(), packets::nreal_mcu('1', '3', std::string(1, digit)));
    }
    const auto count = mcu->writes().size();
    EXPECT_EQ(glasses->set_display_mode(M::Mode3).error().display(), "Display mode not supported");
    EXPECT_EQ(mcu->writes().size(), count);
    mcu->set_responder([](const Bytes&) {
        return std::vector<ReadStep>{ReadStep::report(packets::nreal_mcu('2', '3', "9"))};
    });
    EXPECT_EQ(glasses->set_display_mode(M::Mode0).error().display(), "Display mode setting unsuccessful");
}

TEST_F(NrealLight, UnrelatedPacketsWaitAndAreDeliveredOnePerCall) {
    add();
    auto glasses = open();
    ASSERT_TRUE(glasses);
    mcu->set_responder([](const Bytes&) {
        return std::vector<ReadStep>{ReadStep::report(packets::nreal_mcu('5', 'K', "DN")),
                                     ReadStep::report(packets::nreal_mcu('9', 'Q', "")),
                                     ReadStep::report(packets::nreal_mcu('5', 'L', "+1F")),
                                     ReadStep::report(packets::nreal_mcu('4', 'C', "SERIAL"))};
    });
    EXPECT_EQ(glasses->serial_number().value(), "SERIAL");
    hub->push_report(Buf(128).u8(0, 7));  // skipped
    hub->push_report(packets::nreal_imu(5000, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0));
    EXPECT_EQ(as<optra::Key>(glasses->next_event().value()).number, 1);
    EXPECT_EQ(as<optra::Imu>(glasses->next_event().value()).timestamp, 5u);
    EXPECT_EQ(as<optra::AmbientLight>(glasses->next_event().value()).level, 31);
    // Nothing pending, nothing from the MCU (polled without waiting), nothing from the hub.
    EXPECT_EQ(glasses->next_event().error().kind(), optra::DriverError::Kind::PacketTimeout);
    EXPECT_EQ(mcu->read_timeouts().back(), 0);
    EXPECT_EQ(hub->read_timeouts().back(), 250);

    mcu->set_responder([](const Bytes&) {
        return std::vector<ReadStep>(64, ReadStep::report(packets::nreal_mcu('9', 'Q', "")));
    });
    EXPECT_EQ(glasses->serial_number().error().display(), "Received too many unrelated packets");
    mcu->set_responder({});
    EXPECT_EQ(glasses->display_mode().error().kind(), optra::DriverError::Kind::PacketTimeout);
}

TEST_F(NrealLight, HeartbeatEveryQuarterSecondAtMost) {
    add();
    auto glasses = open();
    ASSERT_TRUE(glasses);
    const Bytes heartbeat = packets::nreal_mcu('@', 'K', "x");
    auto heartbeats = [&] {
        auto writes = mcu->writes();
        return std::count(writes.begin(), writes.end(), heartbeat);
    };
    auto step = [&](std::chrono::nanoseconds delta) {
        now += delta;
        hub->push_report(packets::nreal_imu(0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0));
        ASSERT_TRUE(glasses->next_event());
    };
    step(std::chrono::milliseconds(250));
    EXPECT_EQ(heartbeats(), 0);
    step(std::chrono::nanoseconds(1));
    EXPECT_EQ(heartbeats(), 1);
    step(std::chrono::milliseconds(200));
    EXPECT_EQ(heartbeats(), 1);
    step(std::chrono::milliseconds(51));
    EXPECT_EQ(heartbeats(), 2);
    mcu->fail_next_write("gone");
    now += std::chrono::seconds(1);
    EXPECT_EQ(glasses->next_event().error(), optra::DriverError::hid("gone"));
}

TEST_F(NrealLight, BrokenMcuReportsAndHubErrors) {
    add();
    auto glasses = open();
    ASSERT_TRUE(glasses);
    mcu->push_report(Buf(64).u8(0, 0x02).u8(1, 0x03));
    EXPECT_EQ(glasses->next_event().error().display(), "Malformed packet received");
    mcu->push_report(Buf(64).text(0, "\x02:5:K:UP"));
    EXPECT_EQ(glasses->next_event().error().display(), "Malformed packet received");
    mcu->push_report(packets::nreal_mcu('5', 'L', "10000"));
    EXPECT_EQ(glasses->next_event().error().display(), "Invalid number in ambient light msg");
    hub->push_read_error("hub gone");
    EXPECT_EQ(glasses->next_event().error(), optra::DriverError::hid("hub gone"));
}

TEST_F(NrealLight, OpeningFailures) {
    EXPECT_EQ(nl::open_nreal_light(sim.hid()).error().kind(), optra::DriverError::Kind::HidError);
    // The hub is missing: the MCU is closed again.
    SimFixture no_hub;
    auto lone = no_hub.add("mcu", 0x0486, 0x573C);
    EXPECT_EQ(nl::open_nreal_light(no_hub.hid()).error().kind(), optra::DriverError::Kind::HidError);
    EXPECT_EQ(lone->open_count(), 1);
    EXPECT_FALSE(lone->is_open());
    // A silent hub.
    SimFixture silent;
    silent.add("mcu", 0x0486, 0x573C);
    silent.add("hub", 0x05A9, 0x0680);
    EXPECT_EQ(nl::open_nreal_light(silent.hid()).error().kind(), optra::DriverError::Kind::PacketTimeout);
    // A hub that never acknowledges.
    SimFixture deaf;
    deaf.add("mcu", 0x0486, 0x573C);
    deaf.add("hub", 0x05A9, 0x0680)->set_responder([](const Bytes&) {
        return std::vector<ReadStep>(64, ReadStep::report(Buf(128).u8(0, 1)));
    });
    EXPECT_EQ(nl::open_nreal_light(deaf.hid()).error().display(), "Couldn't get acknowledgement to command");
    // A configuration without a start token.
    add();
    config = std::string(200, 'x');
    EXPECT_EQ(nl::open_nreal_light(sim.hid()).error().display(),
              "Invalid glasses config format (no start token)");
}

TEST_F(NrealLight, ChunkLengthsBeyondTheAnswerAreBounded) {
    add();
    int chunks = 0;
    hub->set_responder([&chunks](const Bytes& w) -> std::vector<ReadStep> {
        if (w.at(1) != 0x15) return {ReadStep::report(Buf(128).u8(0, 2))};
        if (++chunks > 2) return {ReadStep::report(Buf(128).u8(0, 2))};
        return {ReadStep::report(Buf(128).u8(0, 2).u8(1, 1).u8(2, 255))};
    });
    auto result = nl::open_nreal_light(sim.hid());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "Invalid glasses config format (no start token)");
}

TEST_F(NrealLight, AHubThatNeverEndsItsChunksEndsTheOpenWithAConfigurationError) {
    // The hub keeps saying more chunks remain: with empty chunks, with full ones past 1 MiB, or
    // with one byte a second, the clock being the driver's own.
    struct Case {
        std::uint8_t length;
        std::chrono::milliseconds step;
        int most_chunks;
    } cases[] = {{0, std::chrono::milliseconds(0), 16384},
                 {125, std::chrono::milliseconds(0), (1 << 20) / 125 + 1},
                 {1, std::chrono::milliseconds(1000), 31}};
    for (const Case& c : cases) {
        SimFixture endless;
        endless.add("mcu", 0x0486, 0x573C);
        int chunks = 0;
        endless.add("hub", 0x05A9, 0x0680)->set_responder([&](const Bytes& w) -> std::vector<ReadStep> {
            if (w.at(1) != 0x15) return {ReadStep::report(Buf(128).u8(0, 2))};
            ++chunks;
            now += c.step;
            return {ReadStep::report(
                Buf(128).u8(0, 2).u8(1, 1).u8(2, c.length).text(3, std::string(c.length, '\n')))};
        });
        optra::DriverResult<optra::GlassesDevicePtr> result =
            base::make_unexpected(optra::DriverError::not_found());
        testsupport::run_within(std::chrono::seconds(30), "open_nreal_light", [&] {
            result = nl::open_nreal_light(endless.hid(), [this] { return now; });
        });
        ASSERT_FALSE(result) << int(c.length);
        EXPECT_EQ(result.error().display(), "Invalid glasses config format (chunks without end)")
            << int(c.length);
        EXPECT_LE(chunks, c.most_chunks) << int(c.length);
    }
}

TEST(NrealConfig, EveryStartTokenOfAMebibyteIsSearchedInLinearWork) {
    // 1 MiB of objects after start tokens, the last with the biases: the text after each token
    // is not checked again to the end, which made this take minutes.
    std::string text = std::string(40, 'h');
    const std::string empty_object = "\n\n{}";
    while (text.size() < (1U << 20)) text += empty_object;
    text += config_text(3, 5).substr(40);
    optra::DriverResult<nl::Biases> result = base::make_unexpected(optra::DriverError::not_found());
    testsupport::run_within(std::chrono::seconds(30), "biases_from_config",
                            [&] { result = nl::biases_from_config(Bytes(text.begin(), text.end())); });
    ASSERT_TRUE(result) << result.error().display();
    EXPECT_EQ(result->gyro, (optra::Vec3{3, 0.5F, 0.25F}));
    EXPECT_EQ(result->accel, (optra::Vec3{0.125F, 5, -1}));
    // A bad byte far behind the first token still fails the search.
    text.back() = '\xff';
    EXPECT_EQ(nl::biases_from_config(Bytes(text.begin(), text.end())).error().display(),
              "Invalid glasses config format (no start token)");
}
