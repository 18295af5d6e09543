#include <windows.h>

#include <array>
#include <thread>

#include "testsupport/child_process.hpp"

namespace testsupport {
namespace {

// One argument as the C runtime's parser reads it back: quoted, with backslashes doubled only
// where they stand before a quote.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            out.append(2 * backslashes + 1, L'\\');
        else
            out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

HANDLE handle_of(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, std::vector<std::string> args,
                           const Options& options) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    std::wstring command = quoted(program.wstring());
    for (const std::string& a : args) command += L" " + quoted(wide(a));
    // The child's environment: this one's, less the variables named.
    std::wstring environment;
    if (!options.unset_env.empty()) {
        wchar_t* block = GetEnvironmentStringsW();
        for (const wchar_t* v = block; *v != L'\0'; v += wcslen(v) + 1) {
            std::wstring entry = v;
            bool unset = false;
            for (const std::string& name : options.unset_env)
                unset = unset || _wcsnicmp(entry.c_str(), (wide(name) + L"=").c_str(), name.size() + 1) == 0;
            if (!unset) environment += entry + L'\0';
        }
        FreeEnvironmentStringsW(block);
        environment += L'\0';
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION info{};
    // A console of its own, as from the desktop: its console events are its alone.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_CONSOLE;
    const std::wstring cwd = options.cwd.wstring();
    const BOOL created = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags,
                                        environment.empty() ? nullptr : environment.data(),
                                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &info);
    CloseHandle(write_end);
    if (!created) {
        CloseHandle(read_end);
        return;
    }
    CloseHandle(info.hThread);
    pid_ = static_cast<pid_t>(info.dwProcessId);
    process_ = reinterpret_cast<std::intptr_t>(info.hProcess);
    out_ = reinterpret_cast<std::intptr_t>(read_end);
}

ChildProcess::~ChildProcess() {
    if (process_ != 0) {
        if (!status_) {
            TerminateProcess(handle_of(process_), 1);
            WaitForSingleObject(handle_of(process_), INFINITE);
        }
        CloseHandle(handle_of(process_));
    }
    if (out_ != -1) CloseHandle(handle_of(out_));
}

void ChildProcess::drain() {
    std::array<char, 4096> buffer{};
    while (out_ != -1) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(handle_of(out_), nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) break;
        DWORD n = 0;
        if (!ReadFile(handle_of(out_), buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) ||
            n == 0)
            break;
        output_.append(buffer.data(), n);
    }
}

const std::string& ChildProcess::read_until(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_ != -1 && output_.find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        DWORD waiting = 0;
        if (!PeekNamedPipe(handle_of(out_), nullptr, 0, nullptr, &waiting, nullptr))
            break;  // every writer is gone
        if (waiting == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        drain();
    }
    return output_;
}

std::optional<int> ChildProcess::status() {
    if (!status_ && process_ != 0 && WaitForSingleObject(handle_of(process_), 0) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(handle_of(process_), &code);
        status_ = static_cast<int>(code);
    }
    return status_;
}

bool ChildProcess::console_event(unsigned long event) const {
    // Only a process on the child's console can send it one: this one joins it for the moment,
    // ignoring the event itself.
    if (pid_ <= 0) return false;
    FreeConsole();
    if (!AttachConsole(static_cast<DWORD>(pid_))) return false;
    SetConsoleCtrlHandler(nullptr, TRUE);
    const bool sent = GenerateConsoleCtrlEvent(event, 0) != 0;
    FreeConsole();
    return sent;
}

}  // namespace testsupport
