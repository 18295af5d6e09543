#include "foundation/display_check.hpp"

#include <cstdlib>
#include <string_view>

// Xlib last: its macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace nvx {
namespace {

// The value of Qt's command-line option `-name` (or `--name`), else the variable's, else empty.
std::string optionOr(int argc, char** argv, std::string_view name, const char* variable) {
    std::string value;
    if (const char* set = std::getenv(variable)) value = set;
    for (int i = 1; i + 1 < argc; ++i) {
        std::string_view option = argv[i];
        if (option.starts_with("--")) option.remove_prefix(1);
        if (option.starts_with('-') && option.substr(1) == name) value = argv[i + 1];
    }
    return value;
}

}  // namespace

std::optional<std::string> missingDisplay(int argc, char** argv) {
    // Only the X11 platform needs a server; the others (offscreen, vnc, a list of fallbacks) are
    // Qt's to judge. A platform's name may carry options after a colon.
    const std::string platform = optionOr(argc, argv, "platform", "QT_QPA_PLATFORM");
    if (const std::string_view name = std::string_view(platform).substr(0, platform.find(':'));
        !name.empty() && name != "xcb")
        return std::nullopt;
    const std::string display = optionOr(argc, argv, "display", "DISPLAY");
    XInitThreads();
    if (Display* opened = XOpenDisplay(display.empty() ? nullptr : display.c_str())) {
        XCloseDisplay(opened);
        return std::nullopt;
    }
    if (display.empty()) return "nuvik_xr needs a display to show its window, and DISPLAY is not set";
    return "nuvik_xr needs a display to show its window, and cannot open the display " + display;
}

}  // namespace nvx
