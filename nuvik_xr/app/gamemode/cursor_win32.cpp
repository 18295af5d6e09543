// The Windows cursor: GetCursorPos, and absolute SendInput on the primary display.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "gamemode/cursor.hpp"

namespace nvx {

namespace {

std::string narrow(const wchar_t* text, int length) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

[[noreturn]] void raiseLastError() {
    DWORD code = GetLastError();
    auto buffer = std::make_unique<wchar_t[]>(1024);
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                  0, buffer.get(), 1024, nullptr);
    std::string text = "Windows error (" + std::to_string(code) + ")";
    if (length > 0) text += ": " + narrow(buffer.get(), static_cast<int>(length));
    throw CursorError(text);
}

// Cut toward zero; a zero screen size or a far point cannot make the cast undefined.
LONG absoluteCoordinate(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<LONG>(std::clamp(value, -2147483648.0, 2147483647.0));
}

class Win32Cursor : public CursorFacility {
  public:
    CursorPoint getPosition() override {
        POINT point{};
        if (!GetCursorPos(&point)) raiseLastError();
        return {static_cast<double>(point.x), static_cast<double>(point.y)};
    }

    void moveTo(CursorPoint point) override {
        const double w = GetSystemMetrics(SM_CXSCREEN);
        const double h = GetSystemMetrics(SM_CYSCREEN);
        auto input = std::make_unique<INPUT>();
        input->type = INPUT_MOUSE;
        input->mi.dx = absoluteCoordinate((point.x * 65535) / w);
        input->mi.dy = absoluteCoordinate((point.y * 65535) / h);
        input->mi.mouseData = 0;
        input->mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        input->mi.time = 0;
        input->mi.dwExtraInfo = 0;
        if (SendInput(1, input.get(), sizeof(INPUT)) == 0) raiseLastError();
    }
};

}  // namespace

std::unique_ptr<CursorFacility> makeSystemCursor() {
    return std::make_unique<Win32Cursor>();
}

}  // namespace nvx
