#pragma once
// The records that cross the bridge, for the app and the companion library alike: immutable
// values, each described once (record_describe.hpp) for its bytes, its text form as the log shows
// it, its equality and its hash. Sum types are variants whose alternative index is the wire tag.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nuvikcore/record_describe.hpp"

namespace nuvikcore::records {

enum class Resolution : std::int32_t { R480p, R720p, R1080p, R1440p, R2160p, R4320p, Captured };
inline constexpr std::int32_t kResolutionCount = 7;
enum class Fps : std::int32_t { F30, F60, F75, F90, F120 };
inline constexpr std::int32_t kFpsCount = 5;

constexpr auto describe(type_t<Resolution>) {
    return enumeration<Resolution>(kResolutionCount);
}
constexpr auto describe(type_t<Fps>) {
    return enumeration<Fps>(kFpsCount);
}

// Held as doubles; written as f32.
struct RenderingWindowDisplay {
    double rotation = 0;
    double refresh_rate = 0;
    bool is_primary = false;
};
struct RenderingWindowPickedTarget {
    bool is_window = false;
};
struct RenderingWindowType {
    using Display = RenderingWindowDisplay;
    using PickedTarget = RenderingWindowPickedTarget;
    std::variant<Display, PickedTarget> value;
};

struct RenderingWindowProperties {
    bool enabled = false;
    Resolution capture_resolution = Resolution::R1080p;
    Fps capture_fps = Fps::F60;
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
};

constexpr auto describe(type_t<RenderingWindowDisplay>) {
    using T = RenderingWindowDisplay;
    return payload(field<float>("rotation", &T::rotation), field<float>("refreshRate", &T::refresh_rate),
                   field("isPrimary", &T::is_primary));
}
constexpr auto describe(type_t<RenderingWindowPickedTarget>) {
    return payload(field("isWindow", &RenderingWindowPickedTarget::is_window));
}
inline constexpr std::array<std::string_view, 2> kRenderingWindowTypeNames = {"display", "pickedTarget"};
constexpr auto describe(type_t<RenderingWindowType>) {
    return sum("RenderingWindowType", &RenderingWindowType::value, kRenderingWindowTypeNames);
}
constexpr auto describe(type_t<RenderingWindowProperties>) {
    using T = RenderingWindowProperties;
    return record("RenderingWindowProperties", field("enabled", &T::enabled),
                  field("captureResolution", &T::capture_resolution), field("captureFps", &T::capture_fps));
}
// Inside another record's text a window shows as "Instance of 'RenderingWindow'".
constexpr auto describe(type_t<RenderingWindow>) {
    using T = RenderingWindow;
    return opaque_record("RenderingWindow", field("id", &T::id), field("name", &T::name),
                         field("friendlyName", &T::friendly_name), field("x", &T::x), field("y", &T::y),
                         field("width", &T::width), field("height", &T::height),
                         field("scaleFactor", &T::scale_factor), field("windowType", &T::window_type),
                         field("properties", &T::properties));
}

struct ArDeviceType {
    enum class Kind : std::int32_t { Virtual, Xreal, XrealOne, Rokid, Nreal, Viture, RayNeo, Remote };
    static constexpr std::int32_t kKindCount = 8;
    Kind kind = Kind::Virtual;
    std::string address;  // Remote only: "host:port"

    static ArDeviceType remote(std::string address) { return {Kind::Remote, std::move(address)}; }
};
inline constexpr std::array<std::string_view, ArDeviceType::kKindCount> kArDeviceKindNames = {
    "virtual", "xreal", "xrealOne", "rokid", "nreal", "viture", "rayNeo", "remote"};
constexpr auto describe(type_t<ArDeviceType>) {
    using T = ArDeviceType;
    return tagged("ArDeviceType", &T::kind, kArDeviceKindNames,
                  newtype(T::Kind::Remote, field("field0", &T::address)));
}

struct ImmersiveAsset {
    std::string name;
    std::string path;
};
constexpr auto describe(type_t<ImmersiveAsset>) {
    return record("ImmersiveAsset", field("name", &ImmersiveAsset::name),
                  field("path", &ImmersiveAsset::path));
}

struct CliArgs {
    std::optional<RenderingWindow> monitor;
    std::optional<ArDeviceType> ar_device;
    std::optional<std::pair<std::int32_t, std::int32_t>> fixed_row_column;
    std::vector<RenderingWindow> initial_rendering_monitors;
    std::optional<std::string> ar_space_display_setup;
    std::vector<ImmersiveAsset> immersive_assets;
};
constexpr auto describe(type_t<CliArgs>) {
    using T = CliArgs;
    return record("CliArgs", field("monitor", &T::monitor), field("arDevice", &T::ar_device),
                  field("fixedRowColumn", &T::fixed_row_column),
                  field("initialRenderingMonitors", &T::initial_rendering_monitors),
                  field("arSpaceDisplaySetup", &T::ar_space_display_setup),
                  field("immersiveAssets", &T::immersive_assets));
}

// Positional payloads show as field0, field1, ...
namespace server {
struct Ping {};
struct Pong {};
struct Exit {};
struct MoveMouseToArSpace {};
struct Activate {
    RenderingWindow window;
};
struct Deactivate {
    RenderingWindow window;
};
struct ShowPopup {
    std::string text;
};
struct StartCalibration {};
}  // namespace server
constexpr auto describe(type_t<server::Activate>) {
    return payload(field("field0", &server::Activate::window));
}
constexpr auto describe(type_t<server::Deactivate>) {
    return payload(field("field0", &server::Deactivate::window));
}
constexpr auto describe(type_t<server::ShowPopup>) {
    return payload(field("field0", &server::ShowPopup::text));
}

struct ServerMessage {
    std::variant<server::Ping, server::Pong, server::Exit, server::MoveMouseToArSpace, server::Activate,
                 server::Deactivate, server::ShowPopup, server::StartCalibration>
        value;
};
inline constexpr std::array<std::string_view, 8> kServerMessageNames = {
    "ping", "pong", "exit", "moveMouseToArSpace", "activate", "deactivate", "showPopup", "startCalibration"};
constexpr auto describe(type_t<ServerMessage>) {
    return sum("ServerMessage", &ServerMessage::value, kServerMessageNames);
}

namespace client {
struct Ping {};
struct Pong {};
struct Connected {};
struct Disconnected {};
struct AddDisplay {
    double width = 0;  // f32 on the wire
    double height = 0;
};
struct RemoveAllDisplays {};
struct RemoveDisplay {
    RenderingWindow window;
};
struct CopyDisplay {
    RenderingWindow window;
};
struct BringAppToCurrentDisplay {};
struct CalibrationStarted {};
struct CalibrationComplete {};
}  // namespace client
constexpr auto describe(type_t<client::AddDisplay>) {
    return payload(field<float>("field0", &client::AddDisplay::width),
                   field<float>("field1", &client::AddDisplay::height));
}
constexpr auto describe(type_t<client::RemoveDisplay>) {
    return payload(field("field0", &client::RemoveDisplay::window));
}
constexpr auto describe(type_t<client::CopyDisplay>) {
    return payload(field("field0", &client::CopyDisplay::window));
}

struct ClientMessage {
    std::variant<client::Ping, client::Pong, client::Connected, client::Disconnected, client::AddDisplay,
                 client::RemoveAllDisplays, client::RemoveDisplay, client::CopyDisplay,
                 client::BringAppToCurrentDisplay, client::CalibrationStarted, client::CalibrationComplete>
        value;
};
inline constexpr std::array<std::string_view, 11> kClientMessageNames = {"ping",
                                                                         "pong",
                                                                         "connected",
                                                                         "disconnected",
                                                                         "addDisplay",
                                                                         "removeAllDisplays",
                                                                         "removeDisplay",
                                                                         "copyDisplay",
                                                                         "bringAppToCurrentDisplay",
                                                                         "calibrationStarted",
                                                                         "calibrationComplete"};
constexpr auto describe(type_t<ClientMessage>) {
    return sum("ClientMessage", &ClientMessage::value, kClientMessageNames);
}

// The head-orientation quaternion x, y, z, w: a counted f32 list of exactly four.
struct F32Array4 {
    std::array<float, 4> values{};
};
template <>
struct Custom<F32Array4> {
    static void write(Writer& w, const F32Array4& v) { w.f32_list(v.values); }
    static void read(Reader& r, F32Array4& v);
    static void text(std::string& out, const F32Array4& v);
    static bool equal(const F32Array4& a, const F32Array4& b) { return a.values == b.values; }
    static std::size_t hash(const F32Array4& v) {
        std::size_t seed = 0;
        for (float f : v.values) detail::combine(seed, std::hash<float>{}(f));
        return seed;
    }
};

namespace fusion {
struct CalibrationProgress {
    double progress = 0;
};  // f32 on the wire
struct CalibrationStarted {
    bool started = false;
};
struct Calibrated {
    bool calibrated = false;
};
struct GlassConnected {
    std::string name;
};
struct GlassDisconnected {
    std::string name;
};
struct UpdateImu {
    F32Array4 quaternion;
};
struct Error {
    std::string message;
};
}  // namespace fusion
constexpr auto describe(type_t<fusion::CalibrationProgress>) {
    return payload(field<float>("field0", &fusion::CalibrationProgress::progress));
}
constexpr auto describe(type_t<fusion::CalibrationStarted>) {
    return payload(field("field0", &fusion::CalibrationStarted::started));
}
constexpr auto describe(type_t<fusion::Calibrated>) {
    return payload(field("field0", &fusion::Calibrated::calibrated));
}
constexpr auto describe(type_t<fusion::GlassConnected>) {
    return payload(field("field0", &fusion::GlassConnected::name));
}
constexpr auto describe(type_t<fusion::GlassDisconnected>) {
    return payload(field("field0", &fusion::GlassDisconnected::name));
}
constexpr auto describe(type_t<fusion::UpdateImu>) {
    return payload(field("field0", &fusion::UpdateImu::quaternion));
}
constexpr auto describe(type_t<fusion::Error>) {
    return payload(field("field0", &fusion::Error::message));
}

struct FusionEvent {
    std::variant<fusion::CalibrationProgress, fusion::CalibrationStarted, fusion::Calibrated,
                 fusion::GlassConnected, fusion::GlassDisconnected, fusion::UpdateImu, fusion::Error>
        value;
};
inline constexpr std::array<std::string_view, 7> kFusionEventNames = {
    "calibrationProgress", "calibrationStarted", "calibrated", "glassConnected",
    "glassDisconnected",   "updateImu",          "error"};
constexpr auto describe(type_t<FusionEvent>) {
    return sum("FusionEvent", &FusionEvent::value, kFusionEventNames);
}

struct ArDevice {
    std::string id;
    std::string name;
    std::string brand;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    ArDeviceType deviceType;
};
constexpr auto describe(type_t<ArDevice>) {
    using T = ArDevice;
    return record("ArDevice", field("id", &T::id), field("name", &T::name), field("brand", &T::brand),
                  field("vendorId", &T::vendorId), field("productId", &T::productId),
                  field("deviceType", &T::deviceType));
}

struct Target {
    std::uint32_t id = 0;
    std::string title;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> position;
    bool isWindow = false;
};
constexpr auto describe(type_t<Target>) {
    using T = Target;
    return record("Target", field("id", &T::id), field("title", &T::title), field("size", &T::size),
                  field("position", &T::position), field("isWindow", &T::isWindow));
}

struct VirtualDisplayConfig {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t driverParameter = 110;
    bool driverFlag = false;
    std::uint32_t refreshRate = 60;
    std::string name;
};
constexpr auto describe(type_t<VirtualDisplayConfig>) {
    using T = VirtualDisplayConfig;
    return record("VirtualDisplayConfig", field("width", &T::width), field("height", &T::height),
                  field("driverParameter", &T::driverParameter), field("driverFlag", &T::driverFlag),
                  field("refreshRate", &T::refreshRate), field("name", &T::name));
}

// Equality, text and hash of every described record, from its description.
template <Described T>
bool operator==(const T& a, const T& b) {
    return equal_value(a, b);
}
template <Described T>
std::string to_string(const T& value) {
    std::string out;
    text_value(out, value);
    return out;
}
template <Described T>
std::size_t hash_value(const T& value) {
    return hash_of(value);
}

// The alternatives compare by their description too.
namespace server {
using records::operator==;
}
namespace client {
using records::operator==;
}
namespace fusion {
using records::operator==;
}

}  // namespace nuvikcore::records

template <nuvikcore::records::Described T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const { return nuvikcore::records::hash_value(value); }
};
