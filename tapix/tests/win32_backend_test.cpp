// The Windows back end against windows of the test's own (runs under Wine here).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "base/out.hpp"
#include "tapix/tapix.hpp"

namespace {

using namespace std::chrono_literals;
using namespace tapix;
using B = HookButton::Kind;

constexpr const wchar_t* kClassName = L"TapixTestWindow";

class Win32Backend : public ::testing::Test {
  protected:
    void SetUp() override {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClassName;
        RegisterClassW(&window_class);
    }

    HWND make_window(const wchar_t* title) {
        HWND window = CreateWindowExW(0, kClassName, title, WS_POPUP, 100, 100, 300, 200, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        if (window != nullptr) ShowWindow(window, SW_SHOWNOACTIVATE);
        return window;
    }

    // The next message of `window` in `first`..`last`, waiting a little.
    std::optional<MSG> next_message(HWND window, UINT first, UINT last) {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        MSG message{};
        while (std::chrono::steady_clock::now() < deadline) {
            if (PeekMessageW(&message, window, first, last, PM_REMOVE)) return message;
            std::this_thread::sleep_for(2ms);
        }
        return std::nullopt;
    }
};

TEST_F(Win32Backend, PostedClickArrivesAtTheWindowAsPressThenRelease) {
    HWND window = make_window(L"Tapix Click Target");
    if (window == nullptr) GTEST_SKIP() << "no desktop to make windows on (Wine needs a display)";
    POINT before{};
    GetCursorPos(&before);

    base::out::CaptureLines lines;
    const WindowTarget target{reinterpret_cast<WindowHandle>(window), ""};
    ASSERT_TRUE(post_event_to_window(ButtonPressAt{{B::Left, 0}, 40, 30}, target));
    ASSERT_TRUE(post_event_to_window(ButtonReleaseAt{{B::Left, 0}, 40, 30}, target));
    EXPECT_EQ(lines.lines(), (std::vector<std::string>{"TAPIX: result: 1", "TAPIX: result: 1"}));

    const auto press = next_message(window, WM_MOUSEFIRST, WM_MOUSELAST);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(press->lParam, MAKELPARAM(40, 30));
    EXPECT_EQ(press->wParam, 0u);
    const auto release = next_message(window, WM_MOUSEFIRST, WM_MOUSELAST);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->message, static_cast<UINT>(WM_LBUTTONUP));

    POINT after{};
    GetCursorPos(&after);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    DestroyWindow(window);
}

TEST_F(Win32Backend, PostedKeyFindsTheWindowByClassAndByPartOfItsTitle) {
    HWND window = make_window(L"Tapix Pointer Target");
    if (window == nullptr) GTEST_SKIP() << "no desktop to make windows on (Wine needs a display)";
    ASSERT_TRUE(
        post_event_to_window(KeyPress{NamedKey::KeyA}, WindowTarget{std::nullopt, "TapixTestWindow"}));
    ASSERT_TRUE(
        post_event_to_window(KeyRelease{NamedKey::KeyA}, WindowTarget{std::nullopt, "pointer TARGET"}));
    const auto press = next_message(window, WM_KEYFIRST, WM_KEYLAST);
    ASSERT_TRUE(press);
    EXPECT_EQ(press->message, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(press->wParam, 0x41u);
    EXPECT_EQ(static_cast<std::uint32_t>(press->lParam), 0x001E0000u);
    const auto release = next_message(window, WM_KEYFIRST, WM_KEYLAST);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->message, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(static_cast<std::uint32_t>(release->lParam), 0xC01E0000u);
    DestroyWindow(window);
}

TEST_F(Win32Backend, PostingFailsBeforeSendingAnything) {
    HWND window = make_window(L"Tapix Refusals");
    if (window == nullptr) GTEST_SKIP() << "no desktop to make windows on (Wine needs a display)";
    const WindowTarget target{reinterpret_cast<WindowHandle>(window), ""};
    EXPECT_FALSE(post_event_to_window(ButtonPress{{B::Left, 0}}, target));
    EXPECT_FALSE(post_event_to_window(ButtonPressAt{{B::Unknown, 1}, 1, 1}, target));
    EXPECT_FALSE(post_event_to_window(KeyPress{HookKey::raw_key({RawKind::ScanCode, 0x1E})}, target));
    EXPECT_FALSE(post_event_to_window(KeyPress{NamedKey::Function}, target));
    MSG message{};
    EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE | PM_QS_POSTMESSAGE));
    DestroyWindow(window);
    EXPECT_FALSE(post_event_to_window(ButtonPressAt{{B::Left, 0}, 1, 1}, target));
    EXPECT_FALSE(
        post_event_to_window(KeyPress{NamedKey::KeyA}, WindowTarget{std::nullopt, "no such window"}));
    EXPECT_FALSE(simulate(ButtonPressAt{{B::Left, 0}, 1, 1}));
    EXPECT_FALSE(simulate(Wheel{0, 40000}));
}

TEST_F(Win32Backend, ListenReturnsWhenStopped) {
    std::atomic<bool> returned{false};
    base::Result<void, HookListenError> result;
    std::thread listener([&] {
        result = listen([](HookEvent) {}, {HookKind::Mouse, HookKind::Keyboard});
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!is_listening() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(is_listening());
    EXPECT_TRUE(stop_listening());
    listener.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(result);
    EXPECT_FALSE(is_listening());
    EXPECT_FALSE(stop_listening());
}

TEST_F(Win32Backend, ListenerSeesInjectedKeysAndButtons) {
    std::mutex mutex;
    std::vector<HookEvent> seen;
    base::Result<void, HookListenError> result;
    std::thread listener([&] {
        result = listen(
            [&](HookEvent event) {
                if (std::holds_alternative<MouseMove>(event.kind)) return;
                std::lock_guard lock(mutex);
                seen.push_back(std::move(event));
            },
            {HookKind::Keyboard, HookKind::Mouse});
    });
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!is_listening() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(is_listening());
    // Pause has no scan code, so it goes by its virtual-key code (Wine's hook reports no
    // virtual-key code for keys injected by scan code).
    ASSERT_TRUE(simulate(KeyPress{NamedKey::Pause}));
    ASSERT_TRUE(simulate(KeyRelease{NamedKey::Pause}));
    ASSERT_TRUE(simulate(ButtonPress{{B::Right, 0}}));
    ASSERT_TRUE(simulate(ButtonRelease{{B::Right, 0}}));
    const std::vector<InputEventKind> expected = {KeyPress{NamedKey::Pause}, KeyRelease{NamedKey::Pause},
                                                  ButtonPress{{B::Right, 0}}, ButtonRelease{{B::Right, 0}}};
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (seen.size() >= expected.size()) break;
        }
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(stop_listening());
    listener.join();
    ASSERT_TRUE(result);
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(seen[i].kind, expected[i]) << "event " << i;
    EXPECT_EQ(seen[0].platform_code, 0x13u);
}

}  // namespace
