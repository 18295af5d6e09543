#pragma once
// The two message sets of the local socket, which the app also hands the library over the bridge.
// On the socket each travels as one compact JSON text: a variant without payload as its name
// ("Pong"), one with payload as a one-key object ({"AddDisplay":[1920.0,1080.0]},
// {"Activate":{...rendering window...}}, {"ShowPopup":"text"}).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "jsonio/error.hpp"
#include "records/describe.hpp"
#include "records/rendering_window.hpp"

namespace records {

// Renderer to UI app.
struct ClientMessage {
    enum class Kind : std::uint8_t {
        Ping,
        Pong,
        Connected,
        Disconnected,
        AddDisplay,
        RemoveAllDisplays,
        RemoveDisplay,
        CopyDisplay,
        BringAppToCurrentDisplay,
        CalibrationStarted,
        CalibrationComplete
    };
    Kind kind = Kind::Ping;
    float width = 0;         // AddDisplay
    float height = 0;        // AddDisplay
    RenderingWindow window;  // RemoveDisplay, CopyDisplay

    static ClientMessage of(Kind kind) { return ClientMessage{kind, 0, 0, {}}; }
    static ClientMessage add_display(float width, float height) {
        return {Kind::AddDisplay, width, height, {}};
    }
    static ClientMessage remove_display(RenderingWindow w) {
        return {Kind::RemoveDisplay, 0, 0, std::move(w)};
    }
    static ClientMessage copy_display(RenderingWindow w) { return {Kind::CopyDisplay, 0, 0, std::move(w)}; }

    // The compact JSON text, with nothing after it.
    std::string to_json() const;
    static jsonio::Result<ClientMessage> from_json(std::string_view bytes);

    // Same variant and equal payload of that variant (a NaN size equals nothing).
    friend bool operator==(const ClientMessage& a, const ClientMessage& b);
};

// UI app to renderer.
struct ServerMessage {
    enum class Kind : std::uint8_t {
        Ping,
        Pong,
        Exit,
        MoveMouseToArSpace,
        Activate,
        Deactivate,
        ShowPopup,
        StartCalibration
    };
    Kind kind = Kind::Ping;
    RenderingWindow window;  // Activate, Deactivate
    std::string text;        // ShowPopup

    static ServerMessage of(Kind kind) { return ServerMessage{kind, {}, {}}; }
    static ServerMessage activate(RenderingWindow w) { return {Kind::Activate, std::move(w), {}}; }
    static ServerMessage deactivate(RenderingWindow w) { return {Kind::Deactivate, std::move(w), {}}; }
    static ServerMessage show_popup(std::string text) { return {Kind::ShowPopup, {}, std::move(text)}; }

    // One whole JSON text; anything but whitespace after the message is a fault.
    static jsonio::Result<ServerMessage> from_json(std::string_view bytes);
    std::string to_json() const;
    // "Ping", "Activate(RenderingWindow { ... })", "ShowPopup(\"text\")".
    std::string to_text() const;

    friend bool operator==(const ServerMessage& a, const ServerMessage& b);
};

inline constexpr std::array<std::string_view, 11> kClientMessageNames = {"Ping",
                                                                         "Pong",
                                                                         "Connected",
                                                                         "Disconnected",
                                                                         "AddDisplay",
                                                                         "RemoveAllDisplays",
                                                                         "RemoveDisplay",
                                                                         "CopyDisplay",
                                                                         "BringAppToCurrentDisplay",
                                                                         "CalibrationStarted",
                                                                         "CalibrationComplete"};
inline constexpr std::array<std::string_view, 11> kClientMessageBridgeNames = {"ping",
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

inline constexpr std::array<std::string_view, 8> kServerMessageNames = {
    "Ping", "Pong", "Exit", "MoveMouseToArSpace", "Activate", "Deactivate", "ShowPopup", "StartCalibration"};
inline constexpr std::array<std::string_view, 8> kServerMessageBridgeNames = {
    "ping", "pong", "exit", "moveMouseToArSpace", "activate", "deactivate", "showPopup", "startCalibration"};

constexpr auto describe(type_t<ClientMessage>) {
    using T = ClientMessage;
    return tagged("ClientMessage", &T::kind, kClientMessageNames, kClientMessageBridgeNames,
                  jsonio::tuple_variant(T::Kind::AddDisplay, &T::width, &T::height),
                  jsonio::newtype(T::Kind::RemoveDisplay, &T::window),
                  jsonio::newtype(T::Kind::CopyDisplay, &T::window));
}

constexpr auto describe(type_t<ServerMessage>) {
    using T = ServerMessage;
    return tagged("ServerMessage", &T::kind, kServerMessageNames, kServerMessageBridgeNames,
                  jsonio::newtype(T::Kind::Activate, &T::window),
                  jsonio::newtype(T::Kind::Deactivate, &T::window),
                  jsonio::newtype(T::Kind::ShowPopup, &T::text));
}

}  // namespace records
