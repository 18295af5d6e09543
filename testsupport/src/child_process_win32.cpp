#include <windows.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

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

// x86-64 code for a thread that calls routine(argument) and then exit_process(exit_code).
std::vector<unsigned char> call_then_exit(FARPROC routine, DWORD argument, FARPROC exit_process,
                                          DWORD exit_code) {
    std::vector<unsigned char> code;
    auto bytes = [&](std::initializer_list<unsigned char> b) { code.insert(code.end(), b); };
    auto number = [&](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i) code.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    bytes({0x48, 0x83, 0xEC, 0x28});  // sub rsp, 40: the callee's home space, the stack aligned
    bytes({0xB9});                    // mov ecx, argument
    number(argument, 4);
    bytes({0x48, 0xB8});  // mov rax, routine
    number(reinterpret_cast<std::uintptr_t>(routine), 8);
    bytes({0xFF, 0xD0});  // call rax
    bytes({0xB9});        // mov ecx, exit_code
    number(exit_code, 4);
    bytes({0x48, 0xB8});  // mov rax, exit_process
    number(reinterpret_cast<std::uintptr_t>(exit_process), 8);
    bytes({0xFF, 0xD0});  // call rax
    return code;
}

BOOL WINAPI swallow_console_event(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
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
    // with a handler that takes the event itself. Not SetConsoleCtrlHandler(nullptr, TRUE): every
    // child started after it inherits that flag, and ignores Ctrl+C (under Wine its handlers do
    // not even see a closed console).
    if (pid_ <= 0) return false;
    static const bool handled = SetConsoleCtrlHandler(swallow_console_event, TRUE) != 0;
    if (!handled) return false;
    FreeConsole();
    if (!AttachConsole(static_cast<DWORD>(pid_))) return false;
    const bool sent = GenerateConsoleCtrlEvent(event, 0) != 0;
    FreeConsole();
    return sent;
}

bool ChildProcess::close_console() const {
    // Windows' console host has each process on a closed console run the console's control
    // routine on a thread of its own; the thread here also ends the child once that routine
    // returns. System DLLs sit at the same address in every process.
    if (process_ == 0) return false;
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    FARPROC routine = GetProcAddress(kernel32, "CtrlRoutine");
    FARPROC exit_process = GetProcAddress(kernel32, "ExitProcess");
    if (routine == nullptr || exit_process == nullptr) return false;
    const std::vector<unsigned char> code =
        call_then_exit(routine, CTRL_CLOSE_EVENT, exit_process, STATUS_CONTROL_C_EXIT);
    HANDLE process = handle_of(process_);
    void* remote =
        VirtualAllocEx(process, nullptr, code.size(), MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (remote == nullptr) return false;
    SIZE_T written = 0;
    if (!WriteProcessMemory(process, remote, code.data(), code.size(), &written) || written != code.size())
        return false;
    FlushInstructionCache(process, remote, code.size());
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(remote),
                                       nullptr, 0, nullptr);
    if (thread == nullptr) return false;
    CloseHandle(thread);
    return true;
}

}  // namespace testsupport
