#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::wstring pipe_name(const wchar_t* tag) {
    return L"\\\\.\\pipe\\nv-smoke-" + std::to_wstring(GetCurrentProcessId()) + L"-" + tag;
}

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE v) : h(v) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
    bool ok() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// One instance only: Wine 8 ignores FILE_FLAG_FIRST_PIPE_INSTANCE, so the instance limit is
// what refuses a second server on a taken name there.
HANDLE make_server(const std::wstring& name) {
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                            4096, 4096, 0, nullptr);
}

}  // namespace

TEST(WineSmoke, KnownFoldersAreExistingFolders) {
    for (const KNOWNFOLDERID* id : {&FOLDERID_RoamingAppData, &FOLDERID_LocalAppData}) {
        PWSTR path = nullptr;
        ASSERT_EQ(SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path), S_OK);
        std::wstring folder(path);
        CoTaskMemFree(path);
        ASSERT_GE(folder.size(), 3u);
        EXPECT_EQ(folder.substr(1, 2), L":\\");
        DWORD attributes = GetFileAttributesW(folder.c_str());
        ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    }
}

TEST(WineSmoke, NamedPipeRoundTripKnowsItsPeer) {
    const std::wstring name = pipe_name(L"echo");
    Handle server(make_server(name));
    ASSERT_TRUE(server.ok()) << GetLastError();

    std::thread echo([&] {
        if (!ConnectNamedPipe(server.h, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
        std::array<char, 64> buffer{};
        DWORD got = 0;
        if (!ReadFile(server.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return;
        DWORD put = 0;
        WriteFile(server.h, buffer.data(), got, &put, nullptr);
        FlushFileBuffers(server.h);
    });

    Handle client(
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client.ok()) << GetLastError();
    ULONG client_pid = 0;
    EXPECT_TRUE(GetNamedPipeClientProcessId(server.h, &client_pid));
    EXPECT_EQ(client_pid, GetCurrentProcessId());

    const std::string hello = "hello \xc3\xa9\n";
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(client.h, hello.data(), static_cast<DWORD>(hello.size()), &put, nullptr));
    std::array<char, 64> reply{};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(client.h, reply.data(), static_cast<DWORD>(reply.size()), &got, nullptr));
    echo.join();
    EXPECT_EQ(std::string(reply.data(), got), hello);
}

TEST(WineSmoke, NamedPipeErrorsHaveTheirWindowsCodes) {
    // A second server on a taken name is refused (Windows says access denied for the first
    // instance flag, Wine says busy for the instance limit); a missing pipe is not found.
    const std::wstring name = pipe_name(L"taken");
    Handle first(make_server(name));
    ASSERT_TRUE(first.ok()) << GetLastError();
    Handle second(make_server(name));
    EXPECT_FALSE(second.ok());
    const DWORD taken = GetLastError();
    EXPECT_TRUE(taken == ERROR_ACCESS_DENIED || taken == ERROR_PIPE_BUSY) << taken;

    // Its only instance taken by one client, the pipe is busy for the next.
    Handle one(
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(one.ok()) << GetLastError();
    Handle other(
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(other.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));

    Handle missing(CreateFileW(pipe_name(L"missing").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(WineSmoke, DisplaysAreListedWithoutAnXServer) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof(device);
    ASSERT_TRUE(EnumDisplayDevicesW(nullptr, 0, &device, 0));
    EXPECT_EQ(std::wstring(device.DeviceName).rfind(L"\\\\.\\DISPLAY", 0), 0u);
    EXPECT_NE(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP, 0u);

    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsW(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_GT(mode.dmPelsWidth, 0u);

    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(monitor, nullptr);
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(monitor, &info));
    EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, static_cast<LONG>(mode.dmPelsWidth));
}

TEST(WineSmoke, FilesOpenByTheirWideNames) {
    // Streams built from a path open the UTF-16 name itself: no code page on the way.
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("nv-smoke-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    const fs::path file = folder / fs::path(u8"caf\u00e9-\u4e2d.json");
    {
        std::ofstream out(file, std::ios::binary);
        out << "{}";
        ASSERT_TRUE(out.good());
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder / L"*.json").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(std::wstring(found.cFileName), L"caf\u00e9-\u4e2d.json");
    std::ifstream in(file, std::ios::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "{}");
    in.close();
    fs::remove_all(folder);
}
