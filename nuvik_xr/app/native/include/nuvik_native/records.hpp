#pragma once
// The app's copies of the records that cross the bridge: immutable values with value equality,
// a hash over the same fields and, where the log shows them, a text form. Sum types are variants
// whose alternative index is the variant's wire tag.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace nuvik_native {

enum class Resolution : std::int32_t { R480p, R720p, R1080p, R1440p, R2160p, R4320p, Captured };
inline constexpr std::int32_t kResolutionCount = 7;
enum class Fps : std::int32_t { F30, F60, F75, F90, F120 };
inline constexpr std::int32_t kFpsCount = 5;

// Held as doubles; written as f32.
struct RenderingWindowDisplay {
    double rotation = 0;
    double refresh_rate = 0;
    bool is_primary = false;
    bool operator==(const RenderingWindowDisplay&) const = default;
};
struct RenderingWindowPickedTarget {
    bool is_window = false;
    bool operator==(const RenderingWindowPickedTarget&) const = default;
};

struct RenderingWindowType {
    using Display = RenderingWindowDisplay;
    using PickedTarget = RenderingWindowPickedTarget;
    std::variant<Display, PickedTarget> value;
    bool operator==(const RenderingWindowType&) const = default;
};

struct RenderingWindowProperties {
    bool enabled = false;
    Resolution capture_resolution = Resolution::R1080p;
    Fps capture_fps = Fps::F60;
    bool operator==(const RenderingWindowProperties&) const = default;
};

struct RenderingWindow {
    std::uint32_t id = 0;
    std::string name;
    std::string friendly_name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale_factor = 1.0;
    RenderingWindowType window_type;
    RenderingWindowProperties properties;
    bool operator==(const RenderingWindow&) const = default;
};

struct ArDeviceType {
    enum class Kind : std::int32_t { Virtual, Xreal, XrealOne, Rokid, Nreal, Viture, RayNeo, Remote };
    static constexpr std::int32_t kKindCount = 8;
    Kind kind = Kind::Virtual;
    std::string address;  // Remote only: "host:port"

    static ArDeviceType remote(std::string address) { return {Kind::Remote, std::move(address)}; }
    bool operator==(const ArDeviceType& other) const {
        return kind == other.kind && (kind != Kind::Remote || address == other.address);
    }
};

struct ImmersiveAsset {
    std::string name;
    std::string path;
    bool operator==(const ImmersiveAsset&) const = default;
};

struct CliArgs {
    std::optional<RenderingWindow> monitor;
    std::optional<ArDeviceType> ar_device;
    std::optional<std::pair<std::int32_t, std::int32_t>> fixed_row_column;
    std::vector<RenderingWindow> initial_rendering_monitors;
    std::optional<std::string> ar_space_display_setup;
    std::vector<ImmersiveAsset> immersive_assets;
};

namespace server {
struct Ping { bool operator==(const Ping&) const = default; };
struct Pong { bool operator==(const Pong&) const = default; };
struct Exit { bool operator==(const Exit&) const = default; };
struct MoveMouseToArSpace { bool operator==(const MoveMouseToArSpace&) const = default; };
struct Activate { RenderingWindow window; bool operator==(const Activate&) const = default; };
struct Deactivate { RenderingWindow window; bool operator==(const Deactivate&) const = default; };
struct ShowPopup { std::string text; bool operator==(const ShowPopup&) const = default; };
struct StartCalibration { bool operator==(const StartCalibration&) const = default; };
}  // namespace server

struct ServerMessage {
    std::variant<server::Ping, server::Pong, server::Exit, server::MoveMouseToArSpace, server::Activate,
                 server::Deactivate, server::ShowPopup, server::StartCalibration>
        value;
    bool operator==(const ServerMessage&) const = default;
};

namespace client {
struct Ping { bool operator==(const Ping&) const = default; };
struct Pong { bool operator==(const Pong&) const = default; };
struct Connected { bool operator==(const Connected&) const = default; };
struct Disconnected { bool operator==(const Disconnected&) const = default; };
struct AddDisplay {
    double width = 0;  // f32 on the wire
    double height = 0;
    bool operator==(const AddDisplay&) const = default;
};
struct RemoveAllDisplays { bool operator==(const RemoveAllDisplays&) const = default; };
struct RemoveDisplay { RenderingWindow window; bool operator==(const RemoveDisplay&) const = default; };
struct CopyDisplay { RenderingWindow window; bool operator==(const CopyDisplay&) const = default; };
struct BringAppToCurrentDisplay { bool operator==(const BringAppToCurrentDisplay&) const = default; };
struct CalibrationStarted { bool operator==(const CalibrationStarted&) const = default; };
struct CalibrationComplete { bool operator==(const CalibrationComplete&) const = default; };
}  // namespace client

struct ClientMessage {
    std::variant<client::Ping, client::Pong, client::Connected, client::Disconnected, client::AddDisplay,
                 client::RemoveAllDisplays, client::RemoveDisplay, client::CopyDisplay,
                 client::BringAppToCurrentDisplay, client::CalibrationStarted, client::CalibrationComplete>
        value;
    bool operator==(const ClientMessage&) const = default;
};

// The head-orientation quaternion x, y, z, w.
struct F32Array4 {
    std::array<float, 4> values{};
    bool operator==(const F32Array4&) const = default;
};

namespace fusion {
struct CalibrationProgress { double progress = 0; bool operator==(const CalibrationProgress&) const = default; };
struct CalibrationStarted { bool started = false; bool operator==(const CalibrationStarted&) const = default; };
struct Calibrated { bool calibrated = false; bool operator==(const Calibrated&) const = default; };
struct GlassConnected { std::string name; bool operator==(const GlassConnected&) const = default; };
struct GlassDisconnected { std::string name; bool operator==(const GlassDisconnected&) const = default; };
struct UpdateImu { F32Array4 quaternion; bool operator==(const UpdateImu&) const = default; };
struct Error { std::string message; bool operator==(const Error&) const = default; };
}  // namespace fusion

struct FusionEvent {
    std::variant<fusion::CalibrationProgress, fusion::CalibrationStarted, fusion::Calibrated, fusion::GlassConnected,
                 fusion::GlassDisconnected, fusion::UpdateImu, fusion::Error>
        value;
    bool operator==(const FusionEvent&) const = default;
};

struct ArDevice {
    std::string id;
    std::string name;
    std::string brand;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    ArDeviceType deviceType;
    bool operator==(const ArDevice&) const = default;
};

struct Target {
    std::uint32_t id = 0;
    std::string title;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> position;
    bool isWindow = false;
};

struct VirtualDisplayConfig {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t driverParameter = 110;
    bool driverFlag = false;
    std::uint32_t refreshRate = 60;
    std::string name;
};

// Text forms, as the log shows them.
std::string to_string(const ClientMessage& message);
std::string to_string(const ServerMessage& message);
std::string to_string(const FusionEvent& event);
std::string to_string(const ArDeviceType& type);
std::string to_string(const RenderingWindowType& type);
std::string to_string(const ArDevice& device);
// A number as the shortest text that reads back to the same double, whole numbers with ".0".
std::string number_text(double value);
// What a rendering window prints as inside another record's text.
inline constexpr const char* kRenderingWindowPlaceholder = "Instance of 'RenderingWindow'";

std::size_t hash_value(const RenderingWindow& window);
std::size_t hash_value(const ArDeviceType& type);
std::size_t hash_value(const ArDevice& device);
std::size_t hash_value(const ImmersiveAsset& asset);
std::size_t hash_value(const ClientMessage& message);
std::size_t hash_value(const ServerMessage& message);
std::size_t hash_value(const FusionEvent& event);

}  // namespace nuvik_native

#define NV_NATIVE_RECORD_HASH(Type)                                                                       \
    template <>                                                                                           \
    struct std::hash<nuvik_native::Type> {                                                                \
        std::size_t operator()(const nuvik_native::Type& value) const { return nuvik_native::hash_value(value); } \
    };
NV_NATIVE_RECORD_HASH(RenderingWindow)
NV_NATIVE_RECORD_HASH(ArDeviceType)
NV_NATIVE_RECORD_HASH(ArDevice)
NV_NATIVE_RECORD_HASH(ImmersiveAsset)
NV_NATIVE_RECORD_HASH(ClientMessage)
NV_NATIVE_RECORD_HASH(ServerMessage)
NV_NATIVE_RECORD_HASH(FusionEvent)
#undef NV_NATIVE_RECORD_HASH
