#pragma once
// The running program's own file, for tests that find what lies beside it or start it again.
#include <filesystem>
#include <system_error>

namespace testsupport {

// Empty if it cannot be told.
#ifdef _WIN32
std::filesystem::path program_file();  // program_file_win32.cpp
#else
inline std::filesystem::path program_file() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error);
}
#endif

}  // namespace testsupport
