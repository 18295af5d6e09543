// The UDP head-tracking stream, received by a socket of the test's own on the loopback.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <fstream>
#include <sstream>

#include "foundation/logger.hpp"
#include "gamemode/udp_handler.hpp"
#include "imu_orientation.hpp"
#include "qt_test_app.hpp"
#include "testsupport/temp_env.hpp"

using nvx::ImuQuat;
using nvx::NetworkProtocolConfig;
using nvx::UdpHandler;
using nvx::imu_samples::orientation;

namespace {

struct Receiver {
    Receiver() { EXPECT_TRUE(socket.bind(QHostAddress(QHostAddress::LocalHost), 0)); }
    // The next datagram, or nothing within a short wait.
    std::optional<QByteArray> next(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        if (!nvx::testing::runUntil([&] { return socket.hasPendingDatagrams(); }, wait)) return std::nullopt;
        return socket.receiveDatagram().data();
    }
    quint16 port() const { return socket.localPort(); }
    QUdpSocket socket;
};

std::array<double, 6> decode(const QByteArray& bytes) {
    std::array<double, 6> values{};
    qsizetype at = 0;
    for (double& value : values) {
        std::uint64_t bits = 0;
        for (unsigned b = 0; b < 8; ++b)
            bits |= std::uint64_t(static_cast<unsigned char>(bytes[at++])) << (8 * b);
        std::memcpy(&value, &bits, 8);
    }
    return values;
}

NetworkProtocolConfig to(quint16 port, std::string host = "127.0.0.1") {
    NetworkProtocolConfig config;
    config.host = std::move(host);
    config.port = port;
    return config;
}

bool started(UdpHandler& handler, NetworkProtocolConfig config) {
    return QCoro::waitFor(handler.start(std::move(config)));
}

void expectValues(const QByteArray& bytes, std::array<double, 6> expected) {
    ASSERT_EQ(bytes.size(), 48);
    auto values = decode(bytes);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(values[i], expected[i], 1e-9) << "value " << i;
}

}  // namespace

TEST(UdpDatagram, SixLittleEndianDoubles) {
    QByteArray bytes = nvx::doublesToLeBytes({0.0, 1.0, -2.0, 20.0, -10.0, 0.5});
    const unsigned char expected[48] = {0, 0, 0, 0, 0, 0, 0,    0,    0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                                        0, 0, 0, 0, 0, 0, 0,    0xC0, 0, 0, 0, 0, 0, 0, 0x34, 0x40,
                                        0, 0, 0, 0, 0, 0, 0x24, 0xC0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    ASSERT_EQ(bytes.size(), 48);
    EXPECT_EQ(std::memcmp(bytes.constData(), expected, 48), 0);
}

TEST(UdpHandler, SendsOneDatagramPerSampleWithTheConfiguredAxes) {
    struct Case {
        const char* name;
        void (*edit)(NetworkProtocolConfig&);
        std::array<double, 6> expected;
    };
    const Case cases[] = {
        {"the defaults", [](NetworkProtocolConfig&) {}, {0, 0, 0, 20.0, -10.0, 0.0}},
        {"pitch off, yaw inverted",
         [](NetworkProtocolConfig& c) {
             c.enablePitch = false;
             c.invertYaw = true;
         },
         {0, 0, 0, -20.0, 0.0, 0.0}},
        {"a negative sensitivity, pitch inverted",
         [](NetworkProtocolConfig& c) {
             c.sensitivity = -0.5;
             c.invertPitch = true;
         },
         {0, 0, 0, -5.0, -2.5, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        UdpHandler handler;
        NetworkProtocolConfig config = to(receiver.port());
        c.edit(config);
        ASSERT_TRUE(started(handler, config));
        EXPECT_NE(handler.localPort(), 0);
        handler.handleEvent(orientation(10, -5, 0));
        auto datagram = receiver.next();
        ASSERT_TRUE(datagram);
        expectValues(*datagram, c.expected);
        EXPECT_FALSE(receiver.next(std::chrono::milliseconds(50)));  // exactly one
    }
}

TEST(UdpHandler, StartingLogsTheReceiversAddress) {
    testsupport::TempEnv env;
    auto& log = nvx::LoggerService::instance();
    ASSERT_TRUE(log.open(env.root()));
    UdpHandler handler;
    ASSERT_TRUE(started(handler, to(4242, "localhost")));
    std::ifstream in(log.file_path());
    std::stringstream text;
    text << in.rdbuf();
    log.close();
    EXPECT_NE(text.str().find("UDP socket started on localhost:4242"), std::string::npos) << text.str();
}

TEST(UdpHandler, LocalhostIsTheIpv4Loopback) {
    Receiver receiver;
    UdpHandler handler;
    ASSERT_TRUE(started(handler, to(receiver.port(), "localhost")));
    handler.handleEvent(orientation(0, 0, 30));
    auto datagram = receiver.next();
    ASSERT_TRUE(datagram);
    expectValues(*datagram, {0, 0, 0, 0, 0, 60.0});
}

TEST(UdpHandler, UpdateConfigMovesTheStreamToTheNewPort) {
    Receiver first, second;
    UdpHandler handler;
    ASSERT_TRUE(started(handler, to(first.port())));
    EXPECT_TRUE(QCoro::waitFor(handler.updateConfig(to(second.port()))));
    EXPECT_EQ(handler.config()->port, second.port());
    handler.handleEvent(orientation(1, 0, 0));
    EXPECT_TRUE(second.next());
    EXPECT_FALSE(first.next(std::chrono::milliseconds(50)));
}

TEST(UdpHandler, AStoppedOrNeverStartedStreamSendsNothing) {
    Receiver receiver;
    UdpHandler handler;
    handler.handleEvent(orientation(10, 0, 0));
    ASSERT_TRUE(started(handler, to(receiver.port())));
    handler.stop();
    EXPECT_FALSE(handler.isRunning());
    EXPECT_EQ(handler.config()->port, receiver.port());  // kept
    handler.handleEvent(orientation(10, 0, 0));
    EXPECT_FALSE(receiver.next(std::chrono::milliseconds(100)));
}

TEST(UdpHandler, NothingThatIsNotANumberGoesOnTheWire) {
    Receiver receiver;
    UdpHandler handler;
    NetworkProtocolConfig config = to(receiver.port());
    ASSERT_TRUE(started(handler, config));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    handler.handleEvent({nan, 0, 0, 1});
    handler.handleEvent({0, 0, 0, 0});
    config.sensitivity = std::numeric_limits<double>::infinity();
    ASSERT_TRUE(started(handler, config));
    handler.handleEvent(orientation(10, 0, 0));
    EXPECT_FALSE(receiver.next(std::chrono::milliseconds(100)));
}

TEST(UdpHandler, AHostThatIsNoAddressFailsEachSampleAndSendsNothing) {
    Receiver receiver;
    UdpHandler handler;
    ASSERT_TRUE(started(handler, to(receiver.port(), "300.1.1.1")));
    EXPECT_THROW(handler.handleEvent(orientation(10, 0, 0)), std::runtime_error);
    EXPECT_THROW(handler.handleEvent(orientation(10, 0, 0)), std::runtime_error);
    EXPECT_THROW(nvx::resolveReceiver("my-pc"), std::runtime_error);
    EXPECT_EQ(nvx::resolveReceiver("::1"), QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_FALSE(receiver.next(std::chrono::milliseconds(100)));
}

TEST(WebSocketHandler, StopReportsNoClientsAfterOneTurn) {
    int reported = -1;
    nvx::WebSocketHandler handler([&](int count) { reported = count; });
    auto task = handler.stop();
    EXPECT_EQ(reported, -1);  // not before the event loop has turned
    ASSERT_TRUE(nvx::testing::finish(task));
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(handler.clientCount(), 0u);
}
