#pragma once
// The built renderer program as a child process, its output on a pipe.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace skydeck::testing {

using namespace std::chrono_literals;

// The program started in `cwd` with its standard output (and error) on a pipe.
class Program {
public:
    Program(std::vector<std::string> args, const std::filesystem::path& cwd) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if (chdir(cwd.c_str()) != 0) _exit(127);
            std::vector<char*> argv;
            std::string program = SKYDECK_PROGRAM;
            argv.push_back(program.data());
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        out_ = fds[0];
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Reads output until `until` appears in it, the output ends, or 10 s pass.
    const std::string& read_until(const std::string& until) {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (output_.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            std::array<char, 4096> buffer{};
            ssize_t n = read(out_, buffer.data(), buffer.size());
            if (n <= 0) break;
            output_.append(buffer.data(), static_cast<std::size_t>(n));
        }
        return output_;
    }
    // The exit status, waiting at most 10 s; -1 when it did not end by itself.
    int wait() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string output_;
};

}  // namespace skydeck::testing
