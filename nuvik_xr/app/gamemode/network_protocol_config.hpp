#pragma once
// The settings of one UDP head-tracking stream and their stored JSON text.
#include <cstdint>
#include <string>
#include <string_view>

namespace nvx {

struct NetworkProtocolConfig {
    // A numeric IPv4 or IPv6 address, or "localhost".
    std::string host = "127.0.0.1";
    std::int64_t port = 4242;
    bool enableYaw = true;
    bool enablePitch = true;
    bool enableRoll = true;
    bool invertYaw = false;
    bool invertPitch = false;
    bool invertRoll = false;
    // Factor on each sent angle; always finite.
    double sensitivity = 2.0;

    bool operator==(const NetworkProtocolConfig&) const = default;

    static NetworkProtocolConfig defaultConfig() { return {}; }
    // All nine keys with exactly their JSON types (sensitivity a real literal, port an integer
    // literal); throws std::runtime_error with the reason otherwise.
    static NetworkProtocolConfig fromJson(std::string_view json);
    // The keys in field order, e.g. {"host":"127.0.0.1","port":4242,...,"sensitivity":2.0}.
    std::string toJson() const;
};

}  // namespace nvx
