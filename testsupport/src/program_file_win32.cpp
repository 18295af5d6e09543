#include <windows.h>

#include <string>

#include "testsupport/program_file.hpp"

namespace testsupport {

std::filesystem::path program_file() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);  // cut short: the name is longer than the buffer
    }
}

}  // namespace testsupport
