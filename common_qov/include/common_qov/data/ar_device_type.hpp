#pragma once
// The kind of glasses to open; `Remote` carries "host:port" of glasses served over TCP.
#include <cstdint>
#include <string>

namespace common_qov {

struct ArDeviceType {
    enum class Kind : std::uint8_t { Virtual, Xreal, XrealOne, Rokid, Nreal, Viture, RayNeo, Remote };
    Kind kind = Kind::Virtual;
    std::string address;  // only for Remote

    bool operator==(const ArDeviceType&) const = default;
};

}  // namespace common_qov
