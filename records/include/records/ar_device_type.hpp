#pragma once
// The kind of glasses to open; `Remote` carries "host:port" of glasses served over TCP.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/describe.hpp"

namespace records {

struct ArDeviceType {
    enum class Kind : std::uint8_t { Virtual, Xreal, XrealOne, Rokid, Nreal, Viture, RayNeo, Remote };
    Kind kind = Kind::Virtual;
    std::string address;  // only for Remote

    static ArDeviceType of(Kind kind) { return {kind, {}}; }
    static ArDeviceType remote(std::string address) { return {Kind::Remote, std::move(address)}; }

    // Same kind and, for Remote, the same address.
    friend bool operator==(const ArDeviceType& a, const ArDeviceType& b);
};

inline constexpr std::array<std::string_view, 8> kArDeviceTypeNames = {
    "Virtual", "Xreal", "XrealOne", "Rokid", "Nreal", "Viture", "RayNeo", "Remote"};
inline constexpr std::array<std::string_view, 8> kArDeviceTypeBridgeNames = {
    "virtual", "xreal", "xrealOne", "rokid", "nreal", "viture", "rayNeo", "remote"};

// "Xreal", ..., or {"Remote": "host:port"}.
constexpr auto describe(type_t<ArDeviceType>) {
    return tagged("ArDeviceType", &ArDeviceType::kind, kArDeviceTypeNames, kArDeviceTypeBridgeNames,
                  jsonio::newtype(ArDeviceType::Kind::Remote, &ArDeviceType::address));
}

inline bool operator==(const ArDeviceType& a, const ArDeviceType& b) {
    return jsonio::equal(a, b);
}

}  // namespace records
