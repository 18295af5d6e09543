// X11: the window manager is asked to activate the app's managed window, which also restores it
// when it is minimised. Qt's own connection is used, so the display is the one the app was given.
#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <xcb/xcb.h>

#include "foundation/running_app.hpp"

namespace nvx {

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The property's value when it has the type and format asked for; else nothing. A window that
// went meanwhile has none.
std::vector<char> property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name,
                           xcb_atom_t type, std::uint8_t format) {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 4096),
                               nullptr),
        &std::free);
    if (!reply || reply->type != type || reply->format != format) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::vector<char>(data, data + xcb_get_property_value_length(reply.get()));  // in bytes
}

std::vector<std::uint32_t> words(const std::vector<char>& bytes) {
    std::vector<std::uint32_t> values(bytes.size() / 4);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

}  // namespace

bool bringToFront(std::int64_t pid, const std::string& host) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || pid <= 0 || pid > INT32_MAX) return false;
    const xcb_atom_t clients = atom(connection, "_NET_CLIENT_LIST");
    const xcb_atom_t process = atom(connection, "_NET_WM_PID");
    const xcb_atom_t activate = atom(connection, "_NET_ACTIVE_WINDOW");
    bool asked = false;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem;
         xcb_screen_next(&roots)) {
        const xcb_window_t root = roots.data->root;
        // The windows a window manager manages: without one there is nobody to restore or
        // focus the window.
        for (std::uint32_t window : words(property(connection, root, clients, XCB_ATOM_WINDOW, 32))) {
            const auto owner = words(property(connection, window, process, XCB_ATOM_CARDINAL, 32));
            if (owner.size() != 1 || owner[0] != static_cast<std::uint32_t>(pid)) continue;
            // A process id names a process on its own machine only.
            const auto machine = property(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8);
            if (std::string_view(machine.data(), machine.size()) != host) continue;
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = activate;
            // As a pager or a launcher asks it for the user, who just started the app to see it.
            event.data.data32[0] = 2;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char*>(&event));
            asked = true;
        }
    }
    // A round trip: the request is with the server before this app ends.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return asked;
}

}  // namespace nvx
