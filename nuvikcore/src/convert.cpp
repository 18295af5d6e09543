#include "convert.hpp"

#include <type_traits>

namespace nuvikcore::convert {

namespace {

template <class To, class From>
To same_index(From value) {
    return static_cast<To>(static_cast<std::underlying_type_t<From>>(value));
}

}  // namespace

nuvik_native::RenderingWindow to_native(const common_qov::RenderingWindow& window) {
    nuvik_native::RenderingWindow out;
    out.id = window.id;
    out.name = window.name;
    out.friendly_name = window.friendly_name;
    out.x = window.x;
    out.y = window.y;
    out.width = window.width;
    out.height = window.height;
    out.scale_factor = window.scale_factor;
    const auto& type = window.window_type;
    if (type.kind == common_qov::RenderingWindowType::Kind::Display)
        out.window_type.value = nuvik_native::RenderingWindowDisplay{type.rotation, type.refresh_rate, type.is_primary};
    else
        out.window_type.value = nuvik_native::RenderingWindowPickedTarget{type.is_window};
    out.properties.enabled = window.properties.enabled;
    out.properties.capture_resolution = same_index<nuvik_native::Resolution>(window.properties.capture_resolution);
    out.properties.capture_fps = same_index<nuvik_native::Fps>(window.properties.capture_fps);
    return out;
}

common_qov::RenderingWindow from_native(const nuvik_native::RenderingWindow& window) {
    common_qov::RenderingWindow out;
    out.id = window.id;
    out.name = window.name;
    out.friendly_name = window.friendly_name;
    out.x = window.x;
    out.y = window.y;
    out.width = window.width;
    out.height = window.height;
    out.scale_factor = window.scale_factor;
    if (const auto* display = std::get_if<nuvik_native::RenderingWindowDisplay>(&window.window_type.value))
        // The wire carries these as f32: the doubles hold f32 values.
        out.window_type = common_qov::RenderingWindowType::display(static_cast<float>(display->rotation),
                                                                   static_cast<float>(display->refresh_rate),
                                                                   display->is_primary);
    else
        out.window_type = common_qov::RenderingWindowType::picked_target(
            std::get<nuvik_native::RenderingWindowPickedTarget>(window.window_type.value).is_window);
    out.properties.enabled = window.properties.enabled;
    out.properties.capture_resolution = static_cast<common_qov::Resolution>(
        static_cast<std::uint8_t>(window.properties.capture_resolution));
    out.properties.capture_fps = static_cast<common_qov::Fps>(static_cast<std::uint8_t>(window.properties.capture_fps));
    return out;
}

nuvik_native::ArDeviceType to_native(const common_qov::ArDeviceType& type) {
    nuvik_native::ArDeviceType out;
    out.kind = same_index<nuvik_native::ArDeviceType::Kind>(type.kind);
    if (type.kind == common_qov::ArDeviceType::Kind::Remote) out.address = type.address;
    return out;
}

common_qov::ArDeviceType from_native(const nuvik_native::ArDeviceType& type) {
    common_qov::ArDeviceType out;
    out.kind = static_cast<common_qov::ArDeviceType::Kind>(static_cast<std::uint8_t>(type.kind));
    if (out.kind == common_qov::ArDeviceType::Kind::Remote) out.address = type.address;
    return out;
}

nuvik_native::ImmersiveAsset to_native(const common_qov::ImmersiveAsset& asset) { return {asset.name, asset.path}; }
common_qov::ImmersiveAsset from_native(const nuvik_native::ImmersiveAsset& asset) { return {asset.name, asset.path}; }

common_qov::CliArgs from_native(const nuvik_native::CliArgs& args) {
    common_qov::CliArgs out;
    if (args.monitor) out.monitor = from_native(*args.monitor);
    if (args.ar_device) out.ar_device = from_native(*args.ar_device);
    out.fixed_row_column = args.fixed_row_column;
    for (const auto& window : args.initial_rendering_monitors) out.initial_rendering_monitors.push_back(from_native(window));
    out.ar_space_display_setup = args.ar_space_display_setup;
    for (const auto& asset : args.immersive_assets) out.immersive_assets.push_back(from_native(asset));
    return out;
}

ipc_messages::ServerMessage from_native(const nuvik_native::ServerMessage& message) {
    using ipc_messages::ServerMessage;
    using Kind = ServerMessage::Kind;
    namespace s = nuvik_native::server;
    return std::visit(
        [](const auto& m) -> ServerMessage {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, s::Ping>) return ServerMessage::of(Kind::Ping);
            else if constexpr (std::is_same_v<M, s::Pong>) return ServerMessage::of(Kind::Pong);
            else if constexpr (std::is_same_v<M, s::Exit>) return ServerMessage::of(Kind::Exit);
            else if constexpr (std::is_same_v<M, s::MoveMouseToArSpace>) return ServerMessage::of(Kind::MoveMouseToArSpace);
            else if constexpr (std::is_same_v<M, s::Activate>) return ServerMessage::activate(from_native(m.window));
            else if constexpr (std::is_same_v<M, s::Deactivate>) return ServerMessage::deactivate(from_native(m.window));
            else if constexpr (std::is_same_v<M, s::ShowPopup>) return ServerMessage::show_popup(m.text);
            else return ServerMessage::of(Kind::StartCalibration);
        },
        message.value);
}

nuvik_native::ClientMessage to_native(const ipc_messages::ClientMessage& message) {
    using Kind = ipc_messages::ClientMessage::Kind;
    namespace c = nuvik_native::client;
    nuvik_native::ClientMessage out;
    switch (message.kind) {
        case Kind::Ping: out.value = c::Ping{}; break;
        case Kind::Pong: out.value = c::Pong{}; break;
        case Kind::Connected: out.value = c::Connected{}; break;
        case Kind::Disconnected: out.value = c::Disconnected{}; break;
        case Kind::AddDisplay: out.value = c::AddDisplay{message.width, message.height}; break;
        case Kind::RemoveAllDisplays: out.value = c::RemoveAllDisplays{}; break;
        case Kind::RemoveDisplay: out.value = c::RemoveDisplay{to_native(message.window)}; break;
        case Kind::CopyDisplay: out.value = c::CopyDisplay{to_native(message.window)}; break;
        case Kind::BringAppToCurrentDisplay: out.value = c::BringAppToCurrentDisplay{}; break;
        case Kind::CalibrationStarted: out.value = c::CalibrationStarted{}; break;
        case Kind::CalibrationComplete: out.value = c::CalibrationComplete{}; break;
    }
    return out;
}

nuvik_native::FusionEvent to_native(const ar_bridge::FusionEvent& event) {
    namespace f = nuvik_native::fusion;
    nuvik_native::FusionEvent out;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ar_bridge::CalibrationProgress>) out.value = f::CalibrationProgress{e.progress};
            else if constexpr (std::is_same_v<E, ar_bridge::CalibrationStarted>) out.value = f::CalibrationStarted{e.started};
            else if constexpr (std::is_same_v<E, ar_bridge::Calibrated>) out.value = f::Calibrated{e.calibrated};
            else if constexpr (std::is_same_v<E, ar_bridge::GlassConnected>) out.value = f::GlassConnected{e.model_name};
            else if constexpr (std::is_same_v<E, ar_bridge::GlassDisconnected>) out.value = f::GlassDisconnected{e.model_name};
            else if constexpr (std::is_same_v<E, ar_bridge::UpdateImu>)
                out.value = f::UpdateImu{nuvik_native::F32Array4{
                    {e.orientation.x, e.orientation.y, e.orientation.z, e.orientation.w}}};
            else out.value = f::Error{e.message};
        },
        event);
    return out;
}

}  // namespace nuvikcore::convert
