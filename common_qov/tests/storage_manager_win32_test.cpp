// The Windows names of the storage folder and the socket.
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common_qov/storage_manager.hpp"

namespace {

std::filesystem::path roaming_app_data() {
    PWSTR folder = nullptr;
    std::filesystem::path roaming;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) roaming = folder;
    CoTaskMemFree(folder);
    return roaming;
}

}  // namespace

TEST(StorageManagerWin32, TheStorageFolderIsUnderTheRoamingApplicationData) {
    const std::filesystem::path roaming = roaming_app_data();
    ASSERT_FALSE(roaming.empty());
    const std::string dir = common_qov::storage_dir();
    // UTF-8 out, back to the same wide path.
    EXPECT_EQ(common_qov::path_from_utf8(dir), roaming / "nuvik_xr" / "storage");
    EXPECT_EQ(dir.substr(dir.size() - 17), "\\nuvik_xr\\storage");
    EXPECT_EQ(common_qov::storage_file_path("ar_space_display_setups"),
              dir + "\\ar_space_display_setups.json");
    EXPECT_EQ(common_qov::storage_file_path("x.json"), dir + "\\x.json.json");
}

TEST(StorageManagerWin32, TheSocketIsANamedPipe) {
    EXPECT_EQ(common_qov::socket_name().value(), "\\\\.\\pipe\\nuvikxr.sock");
}

TEST(StorageManagerWin32, PathsFromTheUtf8TextsKeepTheirCharacters) {
    // "C:\Users\José", in UTF-8 as storage_dir() hands it out.
    EXPECT_EQ(common_qov::path_from_utf8("C:\\Users\\Jos\xC3\xA9").native(), L"C:\\Users\\Jos\u00e9");
    EXPECT_EQ(common_qov::path_from_utf8("\xE6\x97\xA5\xF0\x9F\x98\x80").native(), L"\u65e5\U0001F600");
}
