#pragma once
// One UDP head-tracking stream in OpenTrack's six-double format: one 48-byte datagram per
// sample, sent from a socket bound to the IPv4 any-address on a system-chosen port.
#include <QByteArray>
#include <QHostAddress>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "gamemode/imu_handler.hpp"
#include "gamemode/network_protocol_config.hpp"

class QUdpSocket;

namespace nvx {

// Six little-endian binary64 values, 48 bytes.
QByteArray doublesToLeBytes(const std::array<double, 6>& values);

// x, y, z (always 0), then yaw, pitch, roll in degrees: each negated when inverted, 0 when
// disabled, times the sensitivity.
std::array<double, 6> datagramValues(const NetworkProtocolConfig& config, const EulerDegrees& angles);

// "localhost" is 127.0.0.1; anything else must be a numeric IPv4 or IPv6 address. Throws
// std::runtime_error for other texts (no name lookup).
QHostAddress resolveReceiver(const std::string& host);

class UdpHandler : public ImuHandler {
  public:
    UdpHandler();
    ~UdpHandler() override;
    UdpHandler(const UdpHandler&) = delete;
    UdpHandler& operator=(const UdpHandler&) = delete;

    // Keeps `config` and binds the socket; false (logged, no socket) when binding fails.
    QCoro::Task<bool> start(NetworkProtocolConfig config);
    // Closes the socket; the config stays.
    void stop();
    // Keeps `config`, stops, and starts again with it.
    QCoro::Task<bool> updateConfig(NetworkProtocolConfig config);
    // Sends one datagram while running; nothing when stopped. Throws for a host that is not an
    // address. A sample or sensitivity that would give non-finite values sends nothing.
    void handleEvent(const ImuQuat& sample) override;

    bool isRunning() const { return socket_ != nullptr; }
    const std::optional<NetworkProtocolConfig>& config() const { return config_; }
    // The bound local port while running, else 0.
    quint16 localPort() const;

  private:
    std::optional<NetworkProtocolConfig> config_;
    std::unique_ptr<QUdpSocket> socket_;
};

// Created and stopped by game mode, never started: it only keeps its tables and tells its
// client count as 0 when stopped.
class WebSocketHandler : public ImuHandler {
  public:
    using ClientCountCallback = std::function<void(int)>;
    explicit WebSocketHandler(ClientCountCallback onClientCount);

    void handleEvent(const ImuQuat&) override {}
    // Cancels the subscriptions and empties both tables; after one turn of the event loop it
    // reports 0 clients.
    QCoro::Task<> stop();

    std::size_t clientCount() const { return clients_.size(); }

  private:
    ClientCountCallback onClientCount_;
    std::map<std::string, std::function<void()>> clients_;        // id -> close
    std::map<std::string, std::function<void()>> subscriptions_;  // id -> cancel
};

}  // namespace nvx
