#include "x11_connection.hpp"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

namespace vidra::detail {

std::unique_ptr<XConnection> XConnection::open() {
    // Every extension this library uses is set up here, under the set-up lock, never first on the
    // capture thread: libXext's record of displays is shared by the whole process.
    auto connection = common_qov::x11::Connection::open([](Display* display) {
        int event_base = 0;
        int error_base = 0;
        int opcode = 0;
        (void)XShmQueryExtension(display);
        (void)XFixesQueryExtension(display, &event_base, &error_base);
        (void)XDamageQueryExtension(display, &event_base, &error_base);
        (void)XCompositeQueryExtension(display, &event_base, &error_base);
        int major = 2;
        int minor = 0;
        if (XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base) != 0)
            (void)XIQueryVersion(display, &major, &minor);
    });
    if (!connection) return nullptr;
    return std::unique_ptr<XConnection>(new XConnection(std::move(connection)));
}

Atom intern(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

}  // namespace vidra::detail
