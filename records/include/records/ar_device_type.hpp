#pragma once
// The kind of glasses to open; `Remote` carries "host:port" of glasses served over TCP.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/describe.hpp"

namespace records {

struct ArDeviceType {
    // The rows of records/ar_device_kinds.def.
    enum class Kind : std::uint8_t {
#define NV_AR_DEVICE_KIND(kind, bridge_name) kind,
#define NV_HID_FAMILY(kind, bridge_name, driver, probe) kind,
#include "records/ar_device_kinds.def"
#undef NV_HID_FAMILY
#undef NV_AR_DEVICE_KIND
    };
    Kind kind = Kind::Virtual;
    std::string address;  // only for Remote

    static ArDeviceType of(Kind kind) {
        return {kind, {}};
    }
    static ArDeviceType remote(std::string address) {
        return {Kind::Remote, std::move(address)};
    }

    // Same kind and, for Remote, the same address.
    friend bool operator==(const ArDeviceType& a, const ArDeviceType& b);
};

// The arrays name their type: mingw's g++ puts a deduced inline constexpr array in writable data
// in some files and read-only data in others, and its linker then takes them for two definitions.
inline constexpr std::size_t kArDeviceKindCount = 0
// NOLINTBEGIN(bugprone-macro-parentheses): each is a term of the count
#define NV_AR_DEVICE_KIND(kind, bridge_name) +1
#define NV_HID_FAMILY(kind, bridge_name, driver, probe) +1
// NOLINTEND(bugprone-macro-parentheses)
#include "records/ar_device_kinds.def"
#undef NV_HID_FAMILY
#undef NV_AR_DEVICE_KIND
    ;
inline constexpr std::array<std::string_view, kArDeviceKindCount> kArDeviceTypeNames = {
#define NV_AR_DEVICE_KIND(kind, bridge_name) std::string_view(#kind),
#define NV_HID_FAMILY(kind, bridge_name, driver, probe) std::string_view(#kind),
#include "records/ar_device_kinds.def"
#undef NV_HID_FAMILY
#undef NV_AR_DEVICE_KIND
};
inline constexpr std::array<std::string_view, kArDeviceKindCount> kArDeviceTypeBridgeNames = {
#define NV_AR_DEVICE_KIND(kind, bridge_name) std::string_view(bridge_name),
#define NV_HID_FAMILY(kind, bridge_name, driver, probe) std::string_view(bridge_name),
#include "records/ar_device_kinds.def"
#undef NV_HID_FAMILY
#undef NV_AR_DEVICE_KIND
};

// "Xreal", ..., or {"Remote": "host:port"}.
constexpr auto describe(type_t<ArDeviceType>) {
    return tagged("ArDeviceType", &ArDeviceType::kind, kArDeviceTypeNames, kArDeviceTypeBridgeNames,
                  jsonio::newtype(ArDeviceType::Kind::Remote, &ArDeviceType::address));
}

inline bool operator==(const ArDeviceType& a, const ArDeviceType& b) {
    return jsonio::equal(a, b);
}

}  // namespace records
