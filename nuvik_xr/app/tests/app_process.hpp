#pragma once
// The built UI app as a separate process, as a person starts it: build/bin/nuvik_xr on the
// stand-in companion library, with a private environment.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>  // environ, with _GNU_SOURCE as g++ defines it

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/build_tree.hpp"

namespace nvx::testing {

inline std::string read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string hex(const std::string& bytes) {
    std::string out;
    for (char c : bytes) out += fmt::format("{:02x}", static_cast<unsigned char>(c));
    return out;
}

// The script line that makes the library name `folder` as the log folder.
inline std::string log_path_reply(const std::string& folder) {
    auto n = static_cast<std::uint32_t>(folder.size());
    return fmt::format("reply 48 00 01 {:02x}{:02x}{:02x}{:02x} {}\n", n & 0xff, (n >> 8) & 0xff,
                       (n >> 16) & 0xff, n >> 24, hex(folder));
}

inline bool wait_for(const std::function<bool()>& done, std::chrono::seconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

inline const std::string kFakeDir = std::string(NV_BIN_DIR) + "/fake";

// One run of build/bin/nuvik_xr with a private environment: no display, the offscreen platform
// unless `extra_env` names one. `launcher`, when set, is the program that starts the app (found
// on the PATH, the app's path and arguments after its own).
struct AppProcess {
    pid_t pid = -1;
    std::filesystem::path err_file;
    std::vector<std::string> launcher;

    void start(const std::filesystem::path& root, const std::vector<std::string>& extra_env,
               std::vector<std::string> args = {}) {
        err_file = root / "stderr.txt";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            if (entry.rfind("NUVIKCORE_", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
                entry.rfind("DISPLAY=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        if (std::none_of(extra_env.begin(), extra_env.end(),
                         [](const std::string& e) { return e.rfind("QT_QPA_PLATFORM", 0) == 0; }))
            env.push_back("QT_QPA_PLATFORM=offscreen");
        for (const auto& e : extra_env)
            if (e != "QT_QPA_PLATFORM") env.push_back(e);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = std::string(NV_BIN_DIR) + "/nuvik_xr";
        std::vector<std::string> command = launcher;
        command.push_back(program);
        command.insert(command.end(), args.begin(), args.end());
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (auto& part : command) argv.push_back(part.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // The stop signals at their defaults, as from a desktop: a test run in the background of
        // a script has SIGINT ignored, which the app would keep.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t stops;
        sigemptyset(&stops);
        for (int stop : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&stops, stop);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        ASSERT_EQ(posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()), 0);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The exit status, or -1 when it is still running after `timeout`.
    int wait(std::chrono::seconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void stop() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~AppProcess() { stop(); }
};

}  // namespace nvx::testing
