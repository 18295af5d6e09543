#pragma once
// The glasses driver interface: one polymorphic device per family, its events and its errors.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.hpp"
#include "records/ar_device_type.hpp"

namespace optra {

struct Vec3 {
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    bool operator==(const Vec3&) const = default;
};

// Event payloads. The index of each in `DriverEvent` is its tag.
struct Imu {
    std::uint64_t timestamp = 0;  // microseconds on the family's own time base
    Vec3 accel;                   // m/s²
    Vec3 gyro;                    // rad/s
    bool operator==(const Imu&) const = default;
};
struct ImuWithMagnetometer {
    std::uint64_t timestamp = 0;
    Vec3 accel;
    Vec3 gyro;
    Vec3 mag;
    bool operator==(const ImuWithMagnetometer&) const = default;
};
struct EulerAngles {
    Vec3 angles;
    bool operator==(const EulerAngles&) const = default;
};
struct Quaternion {
    float w = 1.0F;
    float x = 0.0F;
    float y = 0.0F;
    float z = 0.0F;
    bool operator==(const Quaternion&) const = default;
};
struct Key {
    std::uint8_t number = 0;
    bool operator==(const Key&) const = default;
};
// Tag 5: a read that got nothing in its time-out. It carries no data; the caller just goes on
// with its own loop (checks its commands) and asks again. No thread ever waits without end on
// a device because of this.
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct ProximityNear {
    bool operator==(const ProximityNear&) const = default;
};
struct ProximityFar {
    bool operator==(const ProximityFar&) const = default;
};
struct AmbientLight {
    std::uint16_t level = 0;
    bool operator==(const AmbientLight&) const = default;
};
struct McuMessage {
    bool operator==(const McuMessage&) const = default;
};

using DriverEvent = std::variant<Imu, ImuWithMagnetometer, EulerAngles, Quaternion, Key, Idle, ProximityNear,
                                 ProximityFar, AmbientLight, McuMessage>;

inline std::uint32_t event_tag(const DriverEvent& event) {
    return static_cast<std::uint32_t>(event.index());
}

// An operating-system I/O error, kept with its kind so that callers can tell a time-out.
struct IoError {
    enum class Kind : std::uint8_t {
        Other,
        NotFound,
        ConnectionRefused,
        ConnectionReset,
        ConnectionAborted,
        NotConnected,
        AddrInUse,
        AddrNotAvailable,
        NetworkUnreachable,
        HostUnreachable,
        TimedOut,
        WouldBlock,
        InvalidInput,
        UnexpectedEof,
        Interrupted,
    };
    Kind kind = Kind::Other;
    std::optional<int> os_code;  // set for errors the system reported
    std::string message;

    bool is_timeout() const { return kind == Kind::TimedOut || kind == Kind::WouldBlock; }
    std::string debug() const;
    bool operator==(const IoError&) const = default;
};

std::string_view io_error_kind_name(IoError::Kind kind);

class DriverError {
  public:
    enum class Kind : std::uint8_t {
        IoError,
        HidError,
        NotFound,
        NotImplemented,
        PacketTimeout,
        Other,
        OtherString,
    };

    static DriverError io(IoError error);
    static DriverError hid(std::string message);
    static DriverError not_found() { return DriverError(Kind::NotFound); }
    static DriverError not_implemented() { return DriverError(Kind::NotImplemented); }
    static DriverError packet_timeout() { return DriverError(Kind::PacketTimeout); }
    // A fixed text of the drivers ("Failed to initialize hidapi", ...).
    static DriverError other(std::string_view fixed_text);
    static DriverError other_string(std::string text);

    Kind kind() const { return kind_; }
    // The HID library's message, or the text of Other / OtherString; empty otherwise.
    const std::string& text() const { return text_; }
    const std::optional<IoError>& io_error() const { return io_; }

    // "Glasses not found", "I/O error", ... or the text itself for Other and OtherString.
    std::string display() const;
    // The variant's name, with its payload's debug text in parentheses when it has one.
    std::string debug() const;

    bool operator==(const DriverError&) const = default;

  private:
    explicit DriverError(Kind kind) : kind_(kind) {}
    Kind kind_;
    std::string text_;
    std::optional<IoError> io_;
};

enum class GlassesDisplayMode : std::uint8_t { Mode0, Mode1, Mode2, Mode3, Mode4 };

template <class T>
using DriverResult = base::Result<T, DriverError>;

// One opened pair of glasses. Owned by one thread; releasing it closes its devices.
class GlassesDevice {
  public:
    GlassesDevice() = default;
    GlassesDevice(const GlassesDevice&) = delete;
    GlassesDevice& operator=(const GlassesDevice&) = delete;
    virtual ~GlassesDevice() = default;

    virtual DriverResult<std::string> serial_number() { return std::string("-"); }
    // Blocks at most for the family's read time-out.
    virtual DriverResult<DriverEvent> next_event() = 0;
    virtual DriverResult<GlassesDisplayMode> display_mode() { return GlassesDisplayMode::Mode0; }
    virtual DriverResult<void> set_display_mode(GlassesDisplayMode /*mode*/) { return {}; }
    virtual std::string_view model_name() const = 0;
    virtual std::optional<float> pitch_adjustment() const { return std::nullopt; }
};

using GlassesDevicePtr = std::unique_ptr<GlassesDevice>;

class HidContext;

// Opens the glasses of one kind, using the process-wide HID context for HID families.
DriverResult<GlassesDevicePtr> open_glasses(const records::ArDeviceType& kind);
// The same against an explicit HID context (tests, or a caller that owns one).
DriverResult<GlassesDevicePtr> open_glasses(const records::ArDeviceType& kind, HidContext& hid);

// Tries each USB family in the probe order of records/ar_device_kinds.def; NotFound when all fail.
DriverResult<GlassesDevicePtr> open_any_glasses();
DriverResult<GlassesDevicePtr> open_any_glasses(HidContext& hid);

}  // namespace optra
