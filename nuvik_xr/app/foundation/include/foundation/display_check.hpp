#pragma once
// Whether the app can show a window at all, asked before the application object is made: Qt ends
// the process (abort) when its platform finds no display.
#include <optional>
#include <string>

namespace nvx {

// Why no window can be shown, as one line, or nothing when there is a display. `argc` and `argv`
// are the app's own: "-platform" and "-display" there stand for QT_QPA_PLATFORM and DISPLAY, as
// they do for Qt.
std::optional<std::string> missingDisplay(int argc, char** argv);

}  // namespace nvx
