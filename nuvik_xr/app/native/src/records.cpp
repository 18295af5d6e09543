#include "nuvik_native/records.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace nuvik_native {

namespace {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

std::string text(bool value) { return value ? "true" : "false"; }

std::string text(const F32Array4& q) {
    std::string out = "[";
    for (std::size_t i = 0; i < q.values.size(); ++i) {
        if (i) out += ", ";
        out += number_text(q.values[i]);
    }
    return out + "]";
}

std::string call(std::string_view type, std::string_view variant, std::string_view fields = {}) {
    std::string out(type);
    out += '.';
    out += variant;
    out += '(';
    out += fields;
    out += ')';
    return out;
}

std::string field0(std::string_view value) { return "field0: " + std::string(value); }

void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2); }

template <class T>
void combine(std::size_t& seed, const T& value) {
    combine(seed, std::hash<T>{}(value));
}

std::size_t hash_type(const RenderingWindowType& type) {
    std::size_t seed = type.value.index();
    std::visit(Overload{[&](const RenderingWindowType::Display& d) {
                            combine(seed, d.rotation);
                            combine(seed, d.refresh_rate);
                            combine(seed, d.is_primary);
                        },
                        [&](const RenderingWindowType::PickedTarget& p) { combine(seed, p.is_window); }},
               type.value);
    return seed;
}

}  // namespace

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    double magnitude = std::fabs(value);
    bool fixed = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string out(buffer, result.ptr);
    if (fixed && out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string to_string(const RenderingWindowType& type) {
    return std::visit(Overload{[](const RenderingWindowType::Display& d) {
                                   return call("RenderingWindowType", "display",
                                               "rotation: " + number_text(d.rotation) +
                                                   ", refreshRate: " + number_text(d.refresh_rate) +
                                                   ", isPrimary: " + text(d.is_primary));
                               },
                               [](const RenderingWindowType::PickedTarget& p) {
                                   return call("RenderingWindowType", "pickedTarget", "isWindow: " + text(p.is_window));
                               }},
                      type.value);
}

std::string to_string(const ArDeviceType& type) {
    static constexpr std::string_view names[] = {"virtual", "xreal",  "xrealOne", "rokid",
                                                 "nreal",   "viture", "rayNeo",   "remote"};
    auto index = static_cast<std::size_t>(type.kind);
    if (type.kind == ArDeviceType::Kind::Remote) return call("ArDeviceType", names[index], field0(type.address));
    return call("ArDeviceType", names[index]);
}

std::string to_string(const ClientMessage& message) {
    constexpr std::string_view T = "ClientMessage";
    return std::visit(Overload{[&](const client::Ping&) { return call(T, "ping"); },
                               [&](const client::Pong&) { return call(T, "pong"); },
                               [&](const client::Connected&) { return call(T, "connected"); },
                               [&](const client::Disconnected&) { return call(T, "disconnected"); },
                               [&](const client::AddDisplay& m) {
                                   return call(T, "addDisplay",
                                               field0(number_text(m.width)) + ", field1: " + number_text(m.height));
                               },
                               [&](const client::RemoveAllDisplays&) { return call(T, "removeAllDisplays"); },
                               [&](const client::RemoveDisplay&) {
                                   return call(T, "removeDisplay", field0(kRenderingWindowPlaceholder));
                               },
                               [&](const client::CopyDisplay&) {
                                   return call(T, "copyDisplay", field0(kRenderingWindowPlaceholder));
                               },
                               [&](const client::BringAppToCurrentDisplay&) {
                                   return call(T, "bringAppToCurrentDisplay");
                               },
                               [&](const client::CalibrationStarted&) { return call(T, "calibrationStarted"); },
                               [&](const client::CalibrationComplete&) { return call(T, "calibrationComplete"); }},
                      message.value);
}

std::string to_string(const ServerMessage& message) {
    constexpr std::string_view T = "ServerMessage";
    return std::visit(Overload{[&](const server::Ping&) { return call(T, "ping"); },
                               [&](const server::Pong&) { return call(T, "pong"); },
                               [&](const server::Exit&) { return call(T, "exit"); },
                               [&](const server::MoveMouseToArSpace&) { return call(T, "moveMouseToArSpace"); },
                               [&](const server::Activate&) {
                                   return call(T, "activate", field0(kRenderingWindowPlaceholder));
                               },
                               [&](const server::Deactivate&) {
                                   return call(T, "deactivate", field0(kRenderingWindowPlaceholder));
                               },
                               [&](const server::ShowPopup& m) { return call(T, "showPopup", field0(m.text)); },
                               [&](const server::StartCalibration&) { return call(T, "startCalibration"); }},
                      message.value);
}

std::string to_string(const FusionEvent& event) {
    constexpr std::string_view T = "FusionEvent";
    return std::visit(
        Overload{[&](const fusion::CalibrationProgress& e) {
                     return call(T, "calibrationProgress", field0(number_text(e.progress)));
                 },
                 [&](const fusion::CalibrationStarted& e) { return call(T, "calibrationStarted", field0(text(e.started))); },
                 [&](const fusion::Calibrated& e) { return call(T, "calibrated", field0(text(e.calibrated))); },
                 [&](const fusion::GlassConnected& e) { return call(T, "glassConnected", field0(e.name)); },
                 [&](const fusion::GlassDisconnected& e) { return call(T, "glassDisconnected", field0(e.name)); },
                 [&](const fusion::UpdateImu& e) { return call(T, "updateImu", field0(text(e.quaternion))); },
                 [&](const fusion::Error& e) { return call(T, "error", field0(e.message)); }},
        event.value);
}

std::string to_string(const ArDevice& device) {
    return "ArDevice(id: " + device.id + ", name: " + device.name + ", brand: " + device.brand +
           ", vendorId: " + std::to_string(device.vendorId) + ", productId: " + std::to_string(device.productId) +
           ", deviceType: " + to_string(device.deviceType) + ")";
}

std::size_t hash_value(const RenderingWindow& w) {
    std::size_t seed = 0;
    combine(seed, w.id);
    combine(seed, w.name);
    combine(seed, w.friendly_name);
    combine(seed, w.x);
    combine(seed, w.y);
    combine(seed, w.width);
    combine(seed, w.height);
    combine(seed, w.scale_factor);
    combine(seed, hash_type(w.window_type));
    combine(seed, w.properties.enabled);
    combine(seed, static_cast<std::int32_t>(w.properties.capture_resolution));
    combine(seed, static_cast<std::int32_t>(w.properties.capture_fps));
    return seed;
}

std::size_t hash_value(const ArDeviceType& type) {
    std::size_t seed = static_cast<std::size_t>(type.kind);
    if (type.kind == ArDeviceType::Kind::Remote) combine(seed, type.address);
    return seed;
}

std::size_t hash_value(const ArDevice& d) {
    std::size_t seed = 0;
    combine(seed, d.id);
    combine(seed, d.name);
    combine(seed, d.brand);
    combine(seed, d.vendorId);
    combine(seed, d.productId);
    combine(seed, hash_value(d.deviceType));
    return seed;
}

std::size_t hash_value(const ImmersiveAsset& a) {
    std::size_t seed = 0;
    combine(seed, a.name);
    combine(seed, a.path);
    return seed;
}

std::size_t hash_value(const ClientMessage& message) {
    std::size_t seed = message.value.index();
    std::visit(Overload{[&](const client::AddDisplay& m) {
                            combine(seed, m.width);
                            combine(seed, m.height);
                        },
                        [&](const client::RemoveDisplay& m) { combine(seed, hash_value(m.window)); },
                        [&](const client::CopyDisplay& m) { combine(seed, hash_value(m.window)); },
                        [](const auto&) {}},
               message.value);
    return seed;
}

std::size_t hash_value(const ServerMessage& message) {
    std::size_t seed = message.value.index();
    std::visit(Overload{[&](const server::Activate& m) { combine(seed, hash_value(m.window)); },
                        [&](const server::Deactivate& m) { combine(seed, hash_value(m.window)); },
                        [&](const server::ShowPopup& m) { combine(seed, m.text); }, [](const auto&) {}},
               message.value);
    return seed;
}

std::size_t hash_value(const FusionEvent& event) {
    std::size_t seed = event.value.index();
    std::visit(Overload{[&](const fusion::CalibrationProgress& e) { combine(seed, e.progress); },
                        [&](const fusion::CalibrationStarted& e) { combine(seed, e.started); },
                        [&](const fusion::Calibrated& e) { combine(seed, e.calibrated); },
                        [&](const fusion::GlassConnected& e) { combine(seed, e.name); },
                        [&](const fusion::GlassDisconnected& e) { combine(seed, e.name); },
                        [&](const fusion::UpdateImu& e) {
                            for (float v : e.quaternion.values) combine(seed, v);
                        },
                        [&](const fusion::Error& e) { combine(seed, e.message); }},
               event.value);
    return seed;
}

}  // namespace nuvik_native
