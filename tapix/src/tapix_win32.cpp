// Windows back end: low-level hooks served by a message wait, SendInput, posted window messages.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "base/out.hpp"
#include "base/overloaded.hpp"
#include "tapix/detail/win32_encoding.hpp"
#include "tapix/tapix.hpp"

namespace tapix {
namespace {

// The callback slot: written by listen before its hooks exist, read by the hook procedures on
// the listening thread.
HookCallback g_callback;
std::atomic<DWORD> g_listen_thread{0};
std::atomic<bool> g_ready{false};

void deliver(HookEvent event) {
    if (!g_callback) return;
    try {
        g_callback(std::move(event));
    } catch (...) {
        // An exception must not unwind into the system's input path.
    }
}

LRESULT CALLBACK keyboard_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code != HC_ACTION) return CallNextHookEx(nullptr, code, wparam, lparam);
    const auto* record = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lparam);
    if (auto converted = win32::convert_keyboard_message(static_cast<std::uint32_t>(wparam), record->vkCode,
                                                         record->scanCode)) {
        const bool extended = (record->flags & win32::kLlkhfExtended) != 0;
        deliver(HookEvent{std::move(converted->kind), std::chrono::system_clock::now(),
                          converted->platform_code, win32::hook_position_code(record->scanCode, extended),
                          static_cast<std::uint64_t>(record->dwExtraInfo)});
    }
    return CallNextHookEx(nullptr, 0, wparam, lparam);  // never swallow an event
}

LRESULT CALLBACK mouse_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
    if (code != HC_ACTION) return CallNextHookEx(nullptr, code, wparam, lparam);
    const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
    if (auto kind = win32::convert_mouse_message(static_cast<std::uint32_t>(wparam), record->pt.x,
                                                 record->pt.y, record->mouseData)) {
        deliver(HookEvent{std::move(*kind), std::chrono::system_clock::now(), 0, 0,
                          static_cast<std::uint64_t>(record->dwExtraInfo)});
    }
    return CallNextHookEx(nullptr, 0, wparam, lparam);
}

bool has(const std::vector<HookKind>& kinds, HookKind kind) {
    for (HookKind k : kinds)
        if (k == kind) return true;
    return false;
}

// Hooks belong to the listen call that installed them. A hook left behind on a thread that no
// longer waits for messages would hold up every input event of the desktop until its time-out.
class Hook {
  public:
    Hook() = default;
    explicit Hook(HHOOK handle) : handle_(handle) {}
    ~Hook() {
        if (handle_ != nullptr) UnhookWindowsHookEx(handle_);
    }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;
    Hook& operator=(Hook&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    HHOOK handle_ = nullptr;
};

base::Result<void, SimulateError> fail() {
    return base::make_unexpected(SimulateError{});
}

bool send(const INPUT& input) {
    INPUT copy = input;
    return SendInput(1, &copy, win32::kInputRecordSize) == 1;
}

HKL foreground_layout() {
    return GetKeyboardLayout(GetWindowThreadProcessId(GetForegroundWindow(), nullptr));
}

std::uint32_t language_of(HKL layout) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(layout) & 0xFFFFu);
}

INPUT keyboard_input(const win32::KeyboardInput& fields) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = fields.virtual_key;
    input.ki.wScan = fields.scan_code;
    input.ki.dwFlags = fields.flags;
    return input;
}

INPUT mouse_input(std::int32_t dx, std::int32_t dy, std::uint32_t flags, std::uint32_t data) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.mouseData = data;
    input.mi.dwFlags = flags;
    return input;
}

base::Result<void, SimulateError> simulate_key(const HookKey& key, bool release) {
    const HKL layout = foreground_layout();
    win32::KeyboardInput fields;
    if (key.kind == HookKey::Kind::Raw) {
        std::uint32_t scan = 0;
        if (key.raw == RawKind::ScanCode)
            scan = key.code;
        else if (key.raw == RawKind::WinVirtualKeycode)
            scan = MapVirtualKeyExW(key.code, win32::kMapVkToVsc, layout);
        else
            return fail();
        fields = win32::scan_code_input(scan, release);
    } else {
        const auto codes = win32::key_codes_for_injection(key);
        if (!codes) return fail();
        fields = win32::named_key_input(*codes, release, language_of(layout));
    }
    if (!send(keyboard_input(fields))) return fail();
    return {};
}

base::Result<void, SimulateError> simulate_button(HookButton button, bool release) {
    const auto fields = win32::mouse_button_input(button, release);
    if (!send(mouse_input(0, 0, fields.flags, fields.data))) return fail();
    return {};
}

base::Result<void, SimulateError> simulate_move(double x, double y) {
    const auto move = win32::absolute_move(x, y, GetSystemMetrics(win32::kSmCxVirtualScreen),
                                           GetSystemMetrics(win32::kSmCyVirtualScreen));
    if (!move) return fail();
    if (!send(mouse_input(move->dx, move->dy, win32::kMouseEventAbsoluteMove, 0))) return fail();
    return {};
}

base::Result<void, SimulateError> simulate_wheel(std::int64_t delta, std::uint32_t flags) {
    if (delta == 0) return {};
    const auto data = win32::wheel_mouse_data(delta);
    if (!data) return fail();
    if (!send(mouse_input(0, 0, flags, static_cast<std::uint32_t>(*data)))) return fail();
    return {};
}

// --- finding the window ---------------------------------------------------------------------

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

bool valid_utf16(const wchar_t* text, int size) {
    for (int i = 0; i < size; ++i) {
        const auto unit = static_cast<std::uint16_t>(text[i]);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= size) return false;
            const auto next = static_cast<std::uint16_t>(text[i + 1]);
            if (next < 0xDC00 || next > 0xDFFF) return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::wstring lowered(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

struct TitleSearch {
    std::wstring needle;  // lower-cased
    HWND found = nullptr;
};

BOOL CALLBACK find_window_by_title(HWND window, LPARAM lparam) {
    auto* search = reinterpret_cast<TitleSearch*>(lparam);
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t buffer[256];
    const int size = GetWindowTextW(window, buffer, 256);
    if (size <= 0 || !valid_utf16(buffer, size)) return TRUE;
    const std::wstring title = lowered(std::wstring(buffer, static_cast<std::size_t>(size)));
    if (title.find(search->needle) == std::wstring::npos) return TRUE;
    search->found = window;
    return FALSE;
}

HWND find_window(const WindowTarget& target) {
    if (target.handle) return reinterpret_cast<HWND>(*target.handle);
    const std::wstring name = widen(target.name);
    HWND window = FindWindowW(name.c_str(), nullptr);
    if (window == nullptr) window = FindWindowW(nullptr, name.c_str());
    if (window != nullptr && IsWindowVisible(window)) return window;
    TitleSearch search{lowered(name), nullptr};
    EnumWindows(find_window_by_title, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// --- posting --------------------------------------------------------------------------------

bool post(HWND window, std::uint32_t message, std::uint32_t wparam, std::uint32_t lparam) {
    return PostMessageW(window, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)) != 0;
}

base::Result<void, SimulateError> post_key(HWND window, const HookKey& key, bool release) {
    if (key.kind == HookKey::Kind::Raw) return fail();
    const HKL layout = GetKeyboardLayout(GetWindowThreadProcessId(window, nullptr));
    const auto codes = win32::key_codes_for_injection(key);
    if (!codes) return fail();
    std::uint32_t scan = codes->scan_code;
    std::uint32_t virtual_key = codes->virtual_key;
    if (scan != 0)
        virtual_key = MapVirtualKeyExW(scan, win32::kMapVscToVkEx, layout);
    else
        scan = MapVirtualKeyExW(virtual_key, win32::kMapVkToVsc, layout);
    if (!post(window, release ? win32::kWmKeyUp : win32::kWmKeyDown, virtual_key,
              win32::key_lparam(scan, release)))
        return fail();
    return {};
}

base::Result<void, SimulateError> post_button_at(HWND window, HookButton button, double x, double y,
                                                 bool release) {
    const auto message = win32::button_message(button, release);
    if (!message) return fail();
    const BOOL result = PostMessageW(window, *message, 0, static_cast<LPARAM>(win32::button_lparam(x, y)));
    base::out::line("TAPIX: result: {}", result);
    if (result == 0) return fail();
    return {};
}

std::int32_t offset(std::int32_t value, LONG origin) {
    return static_cast<std::int32_t>(std::int64_t{value} - std::int64_t{origin});  // wraps like 32-bit math
}

base::Result<void, SimulateError> post_move(HWND window, double x, double y) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return fail();
    const std::uint32_t lparam = win32::point_lparam(offset(win32::to_i32_saturated(x), rect.left),
                                                     offset(win32::to_i32_saturated(y), rect.top));
    if (!post(window, win32::kWmMouseMove, 0, lparam)) return fail();
    return {};
}

base::Result<void, SimulateError> post_wheel(HWND window, Wheel wheel) {
    POINT cursor{};
    RECT rect{};
    if (!GetCursorPos(&cursor) || !GetWindowRect(window, &rect)) return fail();
    const std::uint32_t lparam = win32::point_lparam(offset(cursor.x, rect.left), offset(cursor.y, rect.top));
    if (wheel.delta_y != 0 && !post(window, win32::kWmMouseWheel, win32::wheel_wparam(wheel.delta_y), lparam))
        return fail();
    if (wheel.delta_x != 0 &&
        !post(window, win32::kWmMouseHWheel, win32::wheel_wparam(wheel.delta_x), lparam))
        return fail();
    return {};
}

}  // namespace

base::Result<void, HookListenError> listen(HookCallback callback, const std::vector<HookKind>& kinds) {
    using E = HookListenError::Kind;
    g_callback = std::move(callback);
    Hook keyboard;
    Hook mouse;
    if (has(kinds, HookKind::Keyboard)) {
        keyboard = Hook(SetWindowsHookExA(win32::kWhKeyboardLowLevel, keyboard_hook_proc, nullptr, 0));
        if (!keyboard) return base::make_unexpected(HookListenError{E::KeyHookError, GetLastError()});
    }
    if (has(kinds, HookKind::Mouse)) {
        mouse = Hook(SetWindowsHookExA(win32::kWhMouseLowLevel, mouse_hook_proc, nullptr, 0));
        if (!mouse) return base::make_unexpected(HookListenError{E::MouseHookError, GetLastError()});
    }
    // The thread needs a message queue before stop_listening can post to it.
    MSG message{};
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    g_listen_thread = GetCurrentThreadId();
    g_ready = true;
    GetMessageA(&message, nullptr, 0, 0);  // the hooks are served while the thread waits here
    g_ready = false;
    g_listen_thread = 0;
    return {};
}

bool is_listening() {
    return g_ready;
}

bool stop_listening() {
    const DWORD thread = g_listen_thread;
    if (thread == 0) return false;
    return PostThreadMessageW(thread, WM_APP, 0, 0) != 0;
}

// Virtual-key codes follow the layout by themselves: every key that has one is there.
bool is_on_keymap(const HookKey& key) {
    return virtual_key_of(key).has_value();
}

std::uint64_t keymap_generation() {
    return 0;
}

base::Result<void, SimulateError> simulate(const InputEventKind& event) {
    return std::visit(base::Overloaded{
                          [](const KeyPress& e) { return simulate_key(e.key, false); },
                          [](const KeyRelease& e) { return simulate_key(e.key, true); },
                          [](const ButtonPress& e) { return simulate_button(e.button, false); },
                          [](const ButtonRelease& e) { return simulate_button(e.button, true); },
                          [](const ButtonPressAt&) { return fail(); },
                          [](const ButtonReleaseAt&) { return fail(); },
                          [](const MouseMove& e) { return simulate_move(e.x, e.y); },
                          [](const Wheel& e) -> base::Result<void, SimulateError> {
                              if (auto sent = simulate_wheel(e.delta_x, win32::kMouseEventHWheel); !sent)
                                  return sent;
                              return simulate_wheel(e.delta_y, win32::kMouseEventWheel);
                          },
                      },
                      event);
}

base::Result<void, SimulateError> post_event_to_window(const InputEventKind& event,
                                                       const WindowTarget& target) {
    const HWND window = find_window(target);
    if (window == nullptr || !IsWindow(window)) return fail();
    return std::visit(
        base::Overloaded{
            [&](const KeyPress& e) { return post_key(window, e.key, false); },
            [&](const KeyRelease& e) { return post_key(window, e.key, true); },
            [](const ButtonPress&) { return fail(); },
            [](const ButtonRelease&) { return fail(); },
            [&](const ButtonPressAt& e) { return post_button_at(window, e.button, e.x, e.y, false); },
            [&](const ButtonReleaseAt& e) { return post_button_at(window, e.button, e.x, e.y, true); },
            [&](const MouseMove& e) { return post_move(window, e.x, e.y); },
            [&](const Wheel& e) { return post_wheel(window, e); },
        },
        event);
}

}  // namespace tapix
