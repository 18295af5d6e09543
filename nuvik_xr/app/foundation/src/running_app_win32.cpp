// Windows: the app's visible top-level window, restored when minimised and set in the foreground.
// The system lets the program the user just started hand the foreground on.
#include <windows.h>

#include "foundation/running_app.hpp"

namespace nvx {

namespace {

struct Search {
    DWORD process = 0;
    HWND found = nullptr;
};

BOOL CALLBACK look_at(HWND window, LPARAM searching) {
    auto& search = *reinterpret_cast<Search*>(searching);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER) != nullptr)
        return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

bool bringToFront(std::int64_t pid, const std::string&) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL) return false;
    Search search{static_cast<DWORD>(pid)};
    EnumWindows(look_at, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    if (IsIconic(search.found)) ShowWindow(search.found, SW_RESTORE);
    return SetForegroundWindow(search.found) != 0;
}

}  // namespace nvx
