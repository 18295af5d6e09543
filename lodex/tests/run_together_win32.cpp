#include <windows.h>

#include "run_together.hpp"
#include "testsupport/program_file.hpp"

namespace lodex_test {

std::filesystem::path beside_this_program(std::string_view name) {
    std::filesystem::path path = testsupport::program_file().parent_path() / name;
    path += ".exe";
    return path;
}

namespace {

// A command line that gives the program these arguments back (none holds a quote here).
std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line = L"\"" + program.wstring() + L"\"";
    for (const auto& arg : args) line += L" \"" + std::filesystem::path(arg).wstring() + L"\"";
    return line;
}

}  // namespace

std::vector<int> run_together(const std::filesystem::path& program,
                              const std::vector<std::vector<std::string>>& runs) {
    std::vector<HANDLE> children;
    for (const auto& args : runs) {
        std::wstring line = command_line(program, args);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                           nullptr, &startup, &process)) {
            CloseHandle(process.hThread);
            children.push_back(process.hProcess);
        } else {
            children.push_back(nullptr);
        }
    }
    std::vector<int> statuses;
    for (HANDLE child : children) {
        DWORD code = 0;
        const bool ended = child && WaitForSingleObject(child, INFINITE) == WAIT_OBJECT_0 &&
                           GetExitCodeProcess(child, &code);
        statuses.push_back(ended ? static_cast<int>(code) : -1);
        if (child) CloseHandle(child);
    }
    return statuses;
}

}  // namespace lodex_test
