// Another program's windows for the Windows listing tests. Makes its windows, stacks the three
// listable ones in a known order, prints "<role> <handle>" for each and "ready", then waits for
// its standard input to close. It never pumps messages, as a busy program does not: whatever the
// listing asks of these windows must not wait for an answer from them.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace {

constexpr const wchar_t* kClassName = L"VidraListingHost";

// Shown without taking the focus from whatever window has it.
HWND make(const wchar_t* title, DWORD style, DWORD ex_style, HWND parent, int width, int height, bool show) {
    HWND window = CreateWindowExW(ex_style, kClassName, title, style, 40, 30, width, height, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr && show) ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

void report(const char* role, HWND window) {
    std::printf("%s %llx\n", role, static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
}

}  // namespace

int main() {
    _setmode(_fileno(stdout), _O_BINARY);  // lines end in "\n" alone
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    if (RegisterClassW(&window_class) == 0) return 2;

    constexpr DWORD top = WS_OVERLAPPEDWINDOW;
    HWND first = make(L"Vidra Listing First", top, 0, nullptr, 320, 200, true);
    // Non-ASCII, and a lone surrogate that has no UTF-8 form.
    HWND second = make(L"Vidra Caf\u00e9 \u2603 \xD800!", top, 0, nullptr, 400, 300, true);
    HWND untitled = make(L"", top, 0, nullptr, 200, 100, true);
    HWND hidden = make(L"Vidra Listing Hidden", top, 0, nullptr, 320, 200, false);
    HWND tool = make(L"Vidra Listing Tool", top, WS_EX_TOOLWINDOW, nullptr, 320, 200, true);
    HWND child = make(L"Vidra Listing Child", WS_CHILD | WS_VISIBLE, 0, first, 100, 50, false);
    if (!first || !second || !untitled || !hidden || !tool || !child) return 3;
    // Top first: first, second, untitled.
    for (HWND window : {untitled, second, first})
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    report("first", first);
    report("second", second);
    report("untitled", untitled);
    report("hidden", hidden);
    report("tool", tool);
    report("child", child);
    std::printf("ready\n");
    std::fflush(stdout);

    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    return 0;
}
