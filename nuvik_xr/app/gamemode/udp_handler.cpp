#include "gamemode/udp_handler.hpp"

#include <QTimer>
#include <QUdpSocket>

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <qcoro/qcorotimer.h>

#include "foundation/logger.hpp"

namespace nvx {

QByteArray doublesToLeBytes(const std::array<double, 6>& values) {
    QByteArray bytes(48, '\0');
    qsizetype at = 0;
    for (double value : values) {
        auto bits = std::bit_cast<std::uint64_t>(value);
        for (unsigned b = 0; b < 8; ++b) bytes[at++] = static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    return bytes;
}

std::array<double, 6> datagramValues(const NetworkProtocolConfig& config, const EulerDegrees& angles) {
    auto axis = [&](double angle, bool enabled, bool inverted) {
        double value = inverted ? -angle : angle;
        return (enabled ? value : 0.0) * config.sensitivity;
    };
    return {0.0,
            0.0,
            0.0,
            axis(angles.yaw, config.enableYaw, config.invertYaw),
            axis(angles.pitch, config.enablePitch, config.invertPitch),
            axis(angles.roll, config.enableRoll, config.invertRoll)};
}

QHostAddress resolveReceiver(const std::string& host) {
    if (host == "localhost") return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(QString::fromStdString(host)))
        throw std::runtime_error("Invalid receiver address: " + host);
    return address;
}

UdpHandler::UdpHandler() = default;
UdpHandler::~UdpHandler() = default;

QCoro::Task<bool> UdpHandler::start(NetworkProtocolConfig config) {
    config_ = config;
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        logError("UDP socket could not be bound: " + socket->errorString().toStdString());
        socket_.reset();
        co_return false;
    }
    socket_ = std::move(socket);
    logInfo("UDP socket started on " + config.host + ":" + std::to_string(config.port));
    co_return true;
}

void UdpHandler::stop() {
    if (socket_) socket_->close();
    socket_.reset();
}

QCoro::Task<bool> UdpHandler::updateConfig(NetworkProtocolConfig config) {
    config_ = config;
    stop();
    co_return co_await start(std::move(config));
}

void UdpHandler::handleEvent(const ImuQuat& sample) {
    if (!config_ || !socket_) return;
    // Nothing that is not a number ever goes on the wire.
    if (!isUsableSample(sample)) return;
    auto values = datagramValues(*config_, toEulerDegreesXYZ(sample));
    for (double value : values)
        if (!std::isfinite(value)) return;
    QByteArray bytes = doublesToLeBytes(values);
    QHostAddress receiver = resolveReceiver(config_->host);
    if (config_->port < 1 || config_->port > 65535)
        throw std::runtime_error("Invalid receiver port: " + std::to_string(config_->port));
    socket_->writeDatagram(bytes, receiver, static_cast<quint16>(config_->port));
}

quint16 UdpHandler::localPort() const {
    return socket_ ? socket_->localPort() : 0;
}

WebSocketHandler::WebSocketHandler(ClientCountCallback onClientCount)
    : onClientCount_(std::move(onClientCount)) {}

QCoro::Task<> WebSocketHandler::stop() {
    for (auto& [id, cancel] : subscriptions_)
        if (cancel) cancel();
    subscriptions_.clear();
    clients_.clear();
    // The handler may be gone after the turn; the callback is kept by value.
    ClientCountCallback report = onClientCount_;
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    if (report) report(0);
}

}  // namespace nvx
