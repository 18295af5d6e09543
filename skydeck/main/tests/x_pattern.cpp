#include "x_pattern.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <thread>
#include <vector>

namespace skydeck::testing {

namespace {

// The root's background from a pixmap of its size that `draw` fills.
template <class Draw>
bool paint_root(const std::string& display_name, Draw draw) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    const int screen = DefaultScreen(display);
    const auto width = static_cast<unsigned>(DisplayWidth(display, screen));
    const auto height = static_cast<unsigned>(DisplayHeight(display, screen));
    const Pixmap pixmap =
        XCreatePixmap(display, root, width, height, static_cast<unsigned>(DefaultDepth(display, screen)));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    draw(display, pixmap, gc, width, height);
    XFreeGC(display, gc);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    XFreePixmap(display, pixmap);
    XClearWindow(display, root);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

}  // namespace

bool paint_root_quadrants(const std::string& display_name, unsigned long top_left, unsigned long top_right,
                          unsigned long bottom_left, unsigned long bottom_right) {
    return paint_root(
        display_name, [&](Display* display, Pixmap pixmap, GC gc, unsigned width, unsigned height) {
            const unsigned half_w = width / 2, half_h = height / 2;
            const struct {
                unsigned long rgb;
                int x, y;
            } quadrants[] = {{top_left, 0, 0},
                             {top_right, static_cast<int>(half_w), 0},
                             {bottom_left, 0, static_cast<int>(half_h)},
                             {bottom_right, static_cast<int>(half_w), static_cast<int>(half_h)}};
            for (const auto& q : quadrants) {
                XSetForeground(display, gc, q.rgb);
                XFillRectangle(display, pixmap, gc, q.x, q.y, width - half_w, height - half_h);
            }
        });
}

bool paint_root_rectangle(const std::string& display_name, unsigned long ground, int x, int y, unsigned width,
                          unsigned height, unsigned long colour) {
    return paint_root(display_name, [&](Display* display, Pixmap pixmap, GC gc, unsigned w, unsigned h) {
        XSetForeground(display, gc, ground);
        XFillRectangle(display, pixmap, gc, 0, 0, w, h);
        XSetForeground(display, gc, colour);
        XFillRectangle(display, pixmap, gc, x, y, width, height);
    });
}

bool switch_output_off_and_on(const std::string& display_name, const std::string& output,
                              std::chrono::microseconds off_for) {
    Display* display = XOpenDisplay(display_name.c_str());
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    bool ok = false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    for (int i = 0; resources != nullptr && i < resources->noutput && !ok; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (info != nullptr && output == info->name && info->crtc != 0) {
            const RRCrtc crtc_id = info->crtc;
            XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, crtc_id);
            if (crtc != nullptr) {
                std::vector<RROutput> outputs(crtc->outputs, crtc->outputs + crtc->noutput);
                ok = XRRSetCrtcConfig(display, resources, crtc_id, CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr,
                                      0) == RRSetConfigSuccess;
                XSync(display, False);
                std::this_thread::sleep_for(off_for);
                ok = ok && XRRSetCrtcConfig(display, resources, crtc_id, CurrentTime, crtc->x, crtc->y,
                                            crtc->mode, crtc->rotation, outputs.data(),
                                            static_cast<int>(outputs.size())) == RRSetConfigSuccess;
                XSync(display, False);
                XRRFreeCrtcInfo(crtc);
            }
        }
        if (info != nullptr) XRRFreeOutputInfo(info);
    }
    if (resources != nullptr) XRRFreeScreenResources(resources);
    XCloseDisplay(display);
    return ok;
}

}  // namespace skydeck::testing
