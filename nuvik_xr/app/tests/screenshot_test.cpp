// The window as a person sees it: the app under Xvfb with the xcb platform, captured to a PNG.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(AppScreenshot, TheSplashInTheAppFrameUnderXvfb) {
    testsupport::TempEnv env;
    testsupport::XServer x({testsupport::XServer::Kind::Xvfb, 1280, 800, true});
    ASSERT_TRUE(x.ok()) << x.error();

    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("NUVIKCORE_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        vars.push_back(entry);
    }
    vars.push_back("QT_QPA_PLATFORM=xcb");
    vars.push_back("NUVIKCORE_LIB_DIR=" + std::string(NV_BIN_DIR) + "/fake");
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = std::string(NV_BIN_DIR) + "/nuvik_xr";
    std::vector<char*> argv{program.data(), nullptr};
    fs::path err = env.root() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);

    fs::path log = env.root() / "home" / "Documents" / "nuvikxr.log";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read(log).find("Window shown") == std::string::npos && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    bool shown = read(log).find("Window shown") != std::string::npos;
    // The first frames and the transition settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    fs::create_directories(NV_SCREENSHOT_DIR);
    fs::path png = fs::path(NV_SCREENSHOT_DIR) / "nuvik_xr_splash.png";
    fs::remove(png);
    int captured = shown ? x.run("import -window root '" + png.string() + "'") : -1;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_TRUE(shown) << read(err);
    ASSERT_EQ(captured, 0);
    ASSERT_TRUE(fs::exists(png));
    EXPECT_GT(fs::file_size(png), 10000u);  // a picture, not a blank screen
}

}  // namespace
