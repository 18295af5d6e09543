// A monitor whose EDID name is not UTF-8, as the X server hands it over.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "common_qov/common_monitor_handler.hpp"
#include "common_qov/data/ar_space_display_setup.hpp"
#include "common_qov/monitor_system.hpp"
#include "jsonio/jsonio.hpp"
#include "testsupport/x_server.hpp"

// Last: Xlib's macros (Bool, None, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

namespace {

// A base block with the display-name descriptor in its second slot.
std::array<unsigned char, 128> edid_with_name(const char* name) {
    std::array<unsigned char, 128> edid{};
    const unsigned char header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(edid.data(), header, sizeof header);
    unsigned char* d = edid.data() + 72;
    d[3] = 0xFC;
    std::memset(d + 5, ' ', 13);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): an EDID text field has no terminator
    std::memcpy(d + 5, name, std::strlen(name));
    d[5 + std::strlen(name)] = '\n';
    return edid;
}

}  // namespace

TEST(X11MonitorNames, AnEdidNameThatIsNotUtf8IsMadeValidWhereItEnters) {
    testsupport::XServer server;
    ASSERT_TRUE(server.ok()) << server.error();
    Display* display = XOpenDisplay(server.display().c_str());
    ASSERT_NE(display, nullptr);
    XRRScreenResources* resources = XRRGetScreenResources(display, DefaultRootWindow(display));
    ASSERT_TRUE(resources && resources->noutput > 0);
    // Latin-1 "é" (0xE9) alone, then a UTF-8 "é" that stays, then a stray continuation byte.
    const auto edid = edid_with_name("Caf\xE9 \xC3\xA9 \x80X");
    const Atom edid_atom = XInternAtom(display, "EDID", False);
    XRRChangeOutputProperty(display, resources->outputs[0], edid_atom, XA_INTEGER, 8, PropModeReplace,
                            edid.data(), static_cast<int>(edid.size()));
    XSync(display, False);
    XRRFreeScreenResources(resources);
    XCloseDisplay(display);

    const auto monitors = common_qov::all_monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].friendly_name, "Caf\xEF\xBF\xBD \xC3\xA9 \xEF\xBF\xBDX");
    // So a layout that holds it is written whole and reads back the same.
    common_qov::ArSpaceDisplaySetup setups;
    setups.setups["here"].push_back(common_qov::ArDisplaySetupState{{}, monitors[0], 0.0F});
    auto text = jsonio::to_json_checked(setups);
    ASSERT_TRUE(text) << text.error();
    auto back = jsonio::from_json<common_qov::ArSpaceDisplaySetup>(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(back->setups.at("here").at(0).rendering_window.friendly_name, monitors[0].friendly_name);
}
