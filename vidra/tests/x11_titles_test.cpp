// Window titles come from other programs, in whatever bytes they set: the listing hands them on as
// UTF-8, since they go into saved layouts and messages whose writer refuses anything else.
// gtest first: Xlib defines None, which gtest uses as a name.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <string>

#include "testsupport/x_server.hpp"
#include "vidra/vidra.hpp"

namespace {

TEST(X11WindowTitles, AreListedAsUtf8WhateverBytesTheWindowSet) {
    testsupport::XServer server({.width = 640, .height = 480});
    ASSERT_TRUE(server.ok()) << server.error();
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    const Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

    struct Case {
        std::string set;  // _NET_WM_NAME's bytes
        std::string listed;
    };
    const Case cases[] = {
        {"Jos\xc3\xa9 \xe2\x80\x94 notes", "Jos\xc3\xa9 \xe2\x80\x94 notes"},  // valid text unchanged
        {"Jos\xe9", "Jos\xef\xbf\xbd"},                                        // Latin-1 in a UTF-8 property
        {"a\xff\xfe"
         "b",
         "a\xef\xbf\xbd\xef\xbf\xbd"
         "b"},
        {"cut \xe2\x80", "cut \xef\xbf\xbd"},  // a sequence cut short
    };
    std::vector<Window> windows;
    for (const auto& c : cases) {
        XSetWindowAttributes attributes{};
        const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0,
                                            CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
        XChangeProperty(display, window, net_wm_name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(c.set.data()), static_cast<int>(c.set.size()));
        XMapWindow(display, window);
        windows.push_back(window);
    }
    XSync(display, False);

    const auto targets = vidra::list_targets();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto found = std::find_if(targets.begin(), targets.end(),
                                        [&](const auto& t) { return t.raw_handle == windows[i]; });
        ASSERT_NE(found, targets.end()) << "window " << i << " is not listed";
        EXPECT_EQ(found->title, cases[i].listed) << "window " << i;
    }
    XCloseDisplay(display);
}

}  // namespace
