// The built renderer on a Windows machine without Vulkan: this test's environment turns Wine's
// vulkan-1.dll off (WINEDLLOVERRIDES=vulkan-1=d), for this process and the renderer it starts.
// The renderer starts all the same, says why it draws nothing, serves the UI app and ends on Exit
// with status 0, as where no desktop back end can start.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/local_socket.hpp"
#include "skydeck/testing/renderer_program.hpp"
#include "skydeck/testing/ui_app_socket.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using namespace std::chrono_literals;

// An argument as the C runtime's command-line parser gives it back (quotes and the backslashes
// before them escaped).
std::wstring quoted(const std::string& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : std::filesystem::path(arg).wstring()) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L'"';
}

// The built renderer as a child process, its standard output and error on one pipe read without
// blocking; ended by its handle if it still runs when the object goes.
class Renderer {
  public:
    explicit Renderer(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
        const std::filesystem::path program(SKYDECK_PROGRAM);
        std::wstring line = quoted(program.string());
        for (const std::string& arg : args) line += L" " + quoted(arg);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE child_out = nullptr;
        if (!CreatePipe(&out_, &child_out, &inherit, 0)) return;
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = child_out;
        startup.hStdError = child_out;
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                           cwd.c_str(), &startup, &info)) {
            CloseHandle(info.hThread);
            process_ = info.hProcess;
        }
        CloseHandle(child_out);  // the pipe ends when the child's copy goes
    }
    ~Renderer() {
        if (process_) {
            if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 10000);
            CloseHandle(process_);
        }
        if (out_) CloseHandle(out_);
    }
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool started() const { return process_ != nullptr; }

    // What it printed, line ends as "\n", once `text` is in it, the output has ended or `timeout`
    // has passed.
    const std::string& read_until(const std::string& text, std::chrono::milliseconds timeout = 30s) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (output_.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(out_, nullptr, 0, nullptr, &waiting, nullptr)) break;  // ended
            if (waiting == 0) {
                std::this_thread::sleep_for(10ms);
                continue;
            }
            std::array<char, 4096> buffer{};
            DWORD got = 0;
            if (!ReadFile(out_, buffer.data(), std::min<DWORD>(waiting, buffer.size()), &got, nullptr)) break;
            output_.append(buffer.data(), got);
            std::erase(output_, '\r');
        }
        return output_;
    }
    // Its exit status, waiting at most `timeout`; -1 when it has not ended by then.
    long wait(std::chrono::milliseconds timeout = 30s) {
        DWORD code = 0;
        if (!process_ ||
            WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_, &code))
            return -1;
        return static_cast<long>(code);
    }

  private:
    HANDLE process_ = nullptr;
    HANDLE out_ = nullptr;
    std::string output_;
};

TEST(NoVulkan, TheRendererStartsSaysWhyItDrawsNothingAndEndsOnExitWithStatusZero) {
    testsupport::TempEnv env;
    std::optional<base::LocalSocketListener> listener;
    ASSERT_NO_FATAL_FAILURE(skydeck::testing::listen_as_ui_app(listener));
    Renderer renderer({"--json", skydeck::testing::kStartedByUi, "--use-vulkan", "true"}, env.root());
    ASSERT_TRUE(renderer.started()) << GetLastError();

    const std::string said = "No Vulkan renderer (vulkan-1.dll could not be loaded, error 126";
    const std::string& out = renderer.read_until("\nWindow shell: headless, renderer: null\n");
    EXPECT_NE(out.find(said), std::string::npos) << out;
    EXPECT_NE(out.find("): running headless\nWindow shell: headless, renderer: null\n"), std::string::npos)
        << out;

    auto server = skydeck::testing::accept_renderer(*listener);
    ASSERT_TRUE(server) << renderer.read_until("never", 1s) << "\nstatus " << renderer.wait(0ms);
    ASSERT_TRUE(server->write_all(R"("Ping")"));
    std::array<char, 64> buffer{};
    std::string got;
    for (int tries = 0; got.size() < 6 && tries < 3000; ++tries) {
        auto n = server->read(std::span<char>(buffer));
        if (n) {
            got.append(buffer.data(), *n);
        } else if (n.error().kind == base::SocketErrorKind::WouldBlock) {
            std::this_thread::sleep_for(10ms);
        } else {
            break;
        }
    }
    EXPECT_EQ(got, R"("Pong")");
    ASSERT_TRUE(server->write_all(R"("Exit")"));
    EXPECT_EQ(renderer.wait(), 0) << renderer.read_until("never", 1s);
    EXPECT_NE(renderer.read_until("Got message: Exit\n").find("Got message: Exit\n"), std::string::npos)
        << renderer.read_until("never", 0ms);
}

}  // namespace
