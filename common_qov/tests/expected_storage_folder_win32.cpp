#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "expected_storage_folder.hpp"

std::filesystem::path expected_storage_folder(const testsupport::TempEnv&) {
    PWSTR folder = nullptr;
    std::filesystem::path roaming;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) roaming = folder;
    CoTaskMemFree(folder);
    return roaming / "nuvik_xr" / "storage";
}
