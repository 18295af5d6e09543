// The Windows listing against the real system calls (under Wine here), with windows of another
// program (win32_window_host), and the Windows.Graphics.Capture engine where the system may not
// have it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine.hpp"
#include "testsupport/program_file.hpp"
#include "vidra/capturer.hpp"
#include "vidra/fatal.hpp"
#include "vidra/targets.hpp"
#include "vidra/utils.hpp"

namespace {

using namespace std::chrono_literals;
using vidra::CaptureTarget;
using vidra::TargetKind;

// The window host, started with pipes on its standard input and output; it ends when its input
// closes.
class WindowHost {
  public:
    WindowHost() {
        const std::wstring path =
            (testsupport::program_file().parent_path() / L"vidra_window_host.exe").wstring();

        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_in = nullptr;
        HANDLE child_out = nullptr;
        if (!CreatePipe(&child_in, &input_, &inherit, 0) || !CreatePipe(&output_, &child_out, &inherit, 0))
            return;
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring command = L"\"" + path + L"\"";
        started_ = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process_) != 0;
        CloseHandle(child_in);
        CloseHandle(child_out);
        if (!started_) return;
        // "<role> <handle>" lines up to "ready"; the host's end closes the pipe if it fails first.
        std::string text;
        char buffer[256];
        DWORD read = 0;
        while (text.find("ready\n") == std::string::npos &&
               ReadFile(output_, buffer, sizeof buffer, &read, nullptr) && read > 0)
            text.append(buffer, read);
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            windows_[line.substr(0, space)] = reinterpret_cast<HWND>(
                static_cast<std::uintptr_t>(std::stoull(line.substr(space + 1), nullptr, 16)));
        }
    }
    ~WindowHost() { end(); }
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    bool ready() const { return started_ && windows_.size() == 6; }
    HWND window(const std::string& role) const { return windows_.at(role); }

    // Closes its input and waits for it to end, with its windows.
    void end() {
        if (input_) CloseHandle(std::exchange(input_, nullptr));
        if (started_) {
            WaitForSingleObject(process_.hProcess, 30'000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
            started_ = false;
        }
        if (output_) CloseHandle(std::exchange(output_, nullptr));
    }

  private:
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    std::map<std::string, HWND> windows_;
};

// The listing, on a thread of its own so that a listing that waits on a window fails the test
// instead of hanging it.
std::optional<std::vector<CaptureTarget>> list_in_time() {
    auto done = std::make_shared<std::promise<std::vector<CaptureTarget>>>();
    auto listing = done->get_future();
    // Detached: one that hangs is left behind, and the process ends with the test.
    std::thread([done] {
        try {
            done->set_value(vidra::list_targets());
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    }).detach();
    if (listing.wait_for(30s) != std::future_status::ready) return std::nullopt;
    return listing.get();
}

const CaptureTarget* find(const std::vector<CaptureTarget>& targets, HWND window) {
    for (const auto& target : targets)
        if (target.kind == TargetKind::Window &&
            target.raw_handle == reinterpret_cast<vidra::RawHandle>(window))
            return &target;
    return nullptr;
}

TEST(Win32Listing, TheMonitorsComeFirstAndThePrimaryIsTheOneAtTheOrigin) {
    const auto targets = list_in_time();
    ASSERT_TRUE(targets);
    const auto monitors = static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS));
    ASSERT_GE(monitors, 1u);
    ASSERT_GE(targets->size(), monitors);
    for (std::size_t i = 0; i < targets->size(); ++i) {
        const CaptureTarget& target = (*targets)[i];
        EXPECT_EQ(target.kind, i < monitors ? TargetKind::Display : TargetKind::Window) << i;
        EXPECT_EQ(target.id, static_cast<std::uint32_t>(target.raw_handle & 0xffffffffu)) << i;
        if (target.kind == TargetKind::Display) {
            EXPECT_EQ(target.title.rfind("\\\\.\\DISPLAY", 0), 0u) << target.title;
        }
    }
    const CaptureTarget primary = vidra::primary_monitor();
    EXPECT_NE(std::find(targets->begin(), targets->begin() + static_cast<std::ptrdiff_t>(monitors), primary),
              targets->begin() + static_cast<std::ptrdiff_t>(monitors));
    ASSERT_TRUE(primary.size);
    EXPECT_EQ(primary.size->first, static_cast<std::uint32_t>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(primary.size->second, static_cast<std::uint32_t>(GetSystemMetrics(SM_CYSCREEN)));
    // With no target the primary monitor is captured, measured as the system has it now.
    const vidra::CaptureArea whole = vidra::capture_area(vidra::CaptureOptions{});
    EXPECT_EQ(whole, (vidra::CaptureArea{0, 0, static_cast<double>(primary.size->first),
                                         static_cast<double>(primary.size->second)}));
}

TEST(Win32Listing, AnotherProgramsVisibleTopLevelWindowsComeInStackingOrder) {
    WindowHost host;
    ASSERT_TRUE(host.ready()) << "the window host did not start or made no windows";
    // A window of this process is never a target.
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VidraListingOwn";
    RegisterClassW(&window_class);
    HWND own = CreateWindowExW(0, L"VidraListingOwn", L"Vidra Listing Own", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               0, 0, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(own, nullptr);

    // The host pumps no messages: a listing that asked its windows anything would wait here.
    const auto targets = list_in_time();
    ASSERT_TRUE(targets) << "the listing waited on a window of a busy program";
    const CaptureTarget* first = find(*targets, host.window("first"));
    const CaptureTarget* second = find(*targets, host.window("second"));
    const CaptureTarget* untitled = find(*targets, host.window("untitled"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(untitled, nullptr);
    EXPECT_LT(first, second);
    EXPECT_LT(second, untitled);
    for (const char* left_out : {"hidden", "tool", "child"})
        EXPECT_EQ(find(*targets, host.window(left_out)), nullptr) << left_out;
    EXPECT_EQ(find(*targets, own), nullptr);

    EXPECT_EQ(first->title, "Vidra Listing First");
    EXPECT_EQ(second->title, "Vidra Caf\xC3\xA9 \xE2\x98\x83 \xEF\xBF\xBD!");
    EXPECT_EQ(untitled->title, "");
    EXPECT_EQ(first->size, (std::pair<std::uint32_t, std::uint32_t>{320, 200}));
    EXPECT_EQ(second->size, (std::pair<std::uint32_t, std::uint32_t>{400, 300}));
    EXPECT_EQ(first->id, static_cast<std::uint32_t>(first->raw_handle & 0xffffffffu));

    // A window target is measured live: its whole window, then nothing once it is gone.
    vidra::CaptureOptions options;
    options.target = *first;
    EXPECT_EQ(vidra::capture_area(options), (vidra::CaptureArea{0, 0, 320, 200}));
    host.end();
    EXPECT_EQ(vidra::capture_area(options), (vidra::CaptureArea{0, 0, 0, 0}));
    const auto after = list_in_time();
    ASSERT_TRUE(after);
    EXPECT_EQ(find(*after, reinterpret_cast<HWND>(first->raw_handle)), nullptr);
    DestroyWindow(own);
}

// Where Windows.Graphics.Capture is missing (Wine has none) no capturer is built: its engine
// would call into what is not there. Where it exists, the engine captures the primary monitor.
TEST(Win32Capture, TheEngineIsBuiltOnlyWhereTheSystemCanCapture) {
    const bool supported = vidra::is_supported();
    auto built = vidra::build_capturer(vidra::CaptureOptions{});
    ASSERT_EQ(built.has_value(), supported);
    if (!supported) {
        EXPECT_EQ(built.error(), vidra::CaptureError::NotSupported);
    } else {
        vidra::start_capture(*built);
        EXPECT_TRUE(vidra::next_frame_for(*built, 10s)) << "no frame of the primary monitor";
        vidra::stop_capture(*built);
    }

    // The engine made without a start: stopping it is refused, and it goes without a thread.
    auto [sender, receiver] = base::unbounded<vidra::CaptureFrame>();
    auto engine = vidra::detail::make_engine(vidra::CaptureOptions{}, std::move(sender));
    ASSERT_TRUE(engine);
    try {
        (*engine)->stop();
        ADD_FAILURE() << "stopped a capture that is not running";
    } catch (const vidra::FatalError& error) {
        EXPECT_STREQ(error.what(), "Capture was not started");
    }
    engine->reset();
    EXPECT_FALSE(receiver.recv_timeout(0ms)) << "a frame from an engine never started";

    vidra::CaptureOptions with_audio;
    with_audio.capture_audio = true;
    auto [audio_sender, audio_receiver] = base::unbounded<vidra::CaptureFrame>();
    auto refused = vidra::detail::make_engine(with_audio, std::move(audio_sender));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, vidra::AudioErrorKind::AudioStreamConfig);
}

}  // namespace
