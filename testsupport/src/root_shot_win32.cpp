#include <windows.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "testsupport/root_shot.hpp"
#include "testsupport/unix_program.hpp"

namespace testsupport {
namespace {

// The Unix path of a Windows one, as Wine maps it; empty where that cannot be had.
std::string unix_path(const std::filesystem::path& path) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (to_unix == nullptr) return {};
    char* unix = to_unix(path.c_str());
    if (unix == nullptr) return {};
    std::string out = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

}  // namespace

bool start_unix_program(std::wstring command) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info))
        return false;
    // For a Unix program Wine 8 answers success with no process handle and whatever was on its
    // stack as the thread handle: closed, that value closed a live handle of this process that
    // shared its slot (a condition variable's semaphore, then a pipe's pending read failed).
    if (info.hProcess != nullptr) {
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return true;
}

// `import` writes aside, and the shot's name appears, whole, once it is done.
RootShot take_root_shot(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::path aside = file;
    aside += ".part";
    const std::string to = unix_path(file), part = unix_path(aside);
    if (to.empty() || part.empty()) return {};
    // Quoted for the shell, in Unix paths.
    const std::wstring command = L"/bin/sh -c \"import -window root -depth 8 'ppm:" +
                                 std::filesystem::path(part).wstring() + L"' && mv '" +
                                 std::filesystem::path(part).wstring() + L"' '" +
                                 std::filesystem::path(to).wstring() + L"'\"";
    if (!start_unix_program(command)) return {};
    // A generous bound for a loaded machine; a shot takes a fraction of a second.
    for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return read_ppm(file);
}

}  // namespace testsupport
