// The companion library's files in a user folder whose name is not ASCII. The storage folder
// comes as UTF-8 text; on Windows a path built from it as a plain string reads it in the code
// page and lands in another folder ("José" would become "JosÃ©").
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

// First: on Windows it brings winsock2.h, which must come before windows.h.
#include "tcp_server.hpp"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

#include "ar_bridge_service.hpp"
#include "common_qov/storage_manager.hpp"
#include "library.hpp"
#include "nuvikcore/functions.hpp"
#include "nuvikcore/replies.hpp"
#include "testsupport/temp_env.hpp"

namespace fs = std::filesystem;

namespace {

// "José 日本" and a number of this run's own.
std::string user_name() {
    std::random_device random;
    return "Jos\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC " + std::to_string(random() % 1000000);
}

// For this process, a user whose folders lie under a name outside ASCII: on Linux the
// configuration folder; under Wine the user's profile, which Wine names after the user name it
// takes from WINEUSERNAME (C:\users\<name>\AppData\Roaming).
class ProfileOutsideAscii {
  public:
    explicit ProfileOutsideAscii(const testsupport::TempEnv& env) {
        const fs::path name = common_qov::path_from_utf8(user_name());
#ifdef _WIN32
        (void)env;
        SetEnvironmentVariableW(L"WINEUSERNAME", name.c_str());
        profile_ = fs::path(L"C:\\users") / name;
        roaming_ = profile_ / "AppData" / "Roaming";
        fs::create_directories(roaming_);
        PWSTR folder = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder))) found_ = folder;
        CoTaskMemFree(folder);
#else
        profile_ = env.root() / name;
        roaming_ = profile_ / "config";
        fs::create_directories(roaming_);
        setenv("XDG_CONFIG_HOME", roaming_.c_str(), 1);  // TempEnv puts the variable back
        found_ = roaming_;
#endif
    }
    ~ProfileOutsideAscii() {
#ifdef _WIN32
        SetEnvironmentVariableW(L"WINEUSERNAME", nullptr);
#endif
        std::error_code ignored;
        fs::remove_all(profile_, ignored);
    }
    // The folder the system gives as the user's roaming application data.
    const fs::path& found() const {
        return found_;
    }
    const fs::path& roaming() const {
        return roaming_;
    }
    fs::path storage() const {
        return roaming_ / "nuvik_xr" / "storage";
    }

  private:
    fs::path profile_, roaming_, found_;
};

// The reader of a reply that must be a success (the calls are asynchronous ones, answered here
// on the test's thread).
records::wire::Reader success(const nuvikcore::Bytes& reply) {
    records::wire::Reader r(reply);
    EXPECT_EQ(r.u8(), NV_ACTION_SUCCESS);
    return r;
}

}  // namespace

TEST(StoragePaths, TheLibrarysFilesGoToAProfileFolderOutsideAscii) {
    testsupport::TempEnv env;
    ProfileOutsideAscii profile(env);
    ASSERT_EQ(profile.found(), profile.roaming()) << "the system does not give the user's own folder";
    ASSERT_EQ(common_qov::path_from_utf8(common_qov::storage_dir()), profile.storage());

    // The saved layouts, made on first use.
    success(nuvikcore::library().handle(nuvikcore::fn::ArSpaceDisplaySetupManager_load, {}, false));
    EXPECT_TRUE(fs::is_regular_file(profile.storage() / "ar_space_display_setups.json"));

    // The log folder, handed out as UTF-8 text.
    const nuvikcore::Bytes reply = nuvikcore::library().handle(nuvikcore::fn::getLogPath, {}, false);
    auto log = success(reply);
    auto text = log.option([&] { return log.string(); });
    ASSERT_TRUE(text);
    EXPECT_EQ(common_qov::path_from_utf8(*text), profile.roaming() / "nuvik_xr" / "logs");

    // The glasses bridge keeps its calibration in the storage folder: remote glasses at a local
    // listener make it.
    ScriptedTcpServer glasses("127.0.0.1", 0);
    ASSERT_TRUE(glasses.ok());
    glasses.serve({}, true);
    nuvikcore::ArBridgeService service;
    service.start_driver(::records::ArDeviceType{::records::ArDeviceType::Kind::Remote,
                                                 "127.0.0.1:" + std::to_string(glasses.port())});
    const fs::path calibration = profile.storage() / "calibration_data_remote.json";
    // A generous bound for a slow machine; the file comes as soon as the glasses connect.
    for (int i = 0; i < 3000 && !fs::exists(calibration); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::is_regular_file(calibration));
    service.stop();
    glasses.finish();
}
