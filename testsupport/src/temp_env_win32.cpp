#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <random>
#include <system_error>

#include "testsupport/temp_env.hpp"

namespace testsupport {
namespace {

bool under_wine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::filesystem::path user_profile() {
    PWSTR folder = nullptr;
    std::filesystem::path profile;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &folder))) profile = folder;
    CoTaskMemFree(folder);
    return profile;
}

}  // namespace

// Windows finds the user's folders through known-folder lookups, not the environment; the
// variables are set all the same so code that reads them stays inside the test's tree.
TempEnv::TempEnv() {
    std::random_device random;
    const std::string id = std::to_string(random());
    root_ = std::filesystem::temp_directory_path() / ("nv-env-" + id);
    const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                           {"XDG_CONFIG_HOME", "config"},
                                                           {"XDG_CACHE_HOME", "cache"},
                                                           {"XDG_DATA_HOME", "data"},
                                                           {"XDG_RUNTIME_DIR", "run"}};
    for (auto [name, sub] : folders) {
        const char* previous = std::getenv(name);
        saved_.push_back({name, {previous != nullptr, previous ? previous : ""}});
        std::filesystem::create_directories(root_ / sub);
        _putenv_s(name, (root_ / sub).string().c_str());
    }

    // The roaming application data, and so the program's stored files, lie in the user's profile,
    // which every test of a Wine prefix would share (Wine 8 cannot move the folder:
    // SHSetKnownFolderPath is a stub). Wine names the profile after WINEUSERNAME, so each
    // environment is a user of its own; child processes inherit it. Windows itself ignores the
    // variable, and there the lookups stay the user's.
    if (!under_wine()) return;
    const std::filesystem::path profile = user_profile();
    if (profile.empty()) return;
    // Wine's lookups fail once WINEUSERNAME is removed again, so the previous user is put back
    // by name.
    saved_user_ = profile.filename().wstring();
    profile_ = profile.parent_path() / ("nv-" + id);
    // Wine makes no profile for a new name: the lookup finds the folder only once it exists.
    std::filesystem::create_directories(profile_ / "AppData" / "Roaming");
    SetEnvironmentVariableW(L"WINEUSERNAME", profile_.filename().c_str());
}

TempEnv::~TempEnv() {
    for (auto& [name, value] : saved_) _putenv_s(name.c_str(), value.first ? value.second.c_str() : "");
    std::error_code ignored;
    if (!profile_.empty()) {
        SetEnvironmentVariableW(L"WINEUSERNAME", saved_user_.c_str());
        std::filesystem::remove_all(profile_, ignored);
    }
    std::filesystem::remove_all(root_, ignored);
}

}  // namespace testsupport
