#include "testsupport/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace testsupport {

ChildProcess::ChildProcess(const std::filesystem::path& program, std::vector<std::string> args,
                           const Options& options) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    std::string path = program.string();
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        for (const std::string& name : options.unset_env) ::unsetenv(name.c_str());
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
        // The program starts with the stop signals at their defaults, as from a desktop: a test
        // run in the background of a script has SIGINT ignored, which the programs would keep.
        for (int stop : {SIGHUP, SIGINT, SIGTERM}) ::signal(stop, SIG_DFL);
        if (!options.pending_signals.empty()) {
            sigset_t held;
            sigemptyset(&held);
            for (int signal : options.pending_signals) sigaddset(&held, signal);
            sigprocmask(SIG_BLOCK, &held, nullptr);
            for (int signal : options.pending_signals) kill(getpid(), signal);
        }
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        return;
    }
    out_ = fds[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

void ChildProcess::drain() {
    std::array<char, 4096> buffer{};
    while (out_ >= 0) {
        ssize_t n = read(out_, buffer.data(), buffer.size());
        if (n <= 0) break;
        output_.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

const std::string& ChildProcess::read_until(const std::string& text, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (out_ >= 0 && output_.find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        std::array<char, 4096> buffer{};
        ssize_t n = read(out_, buffer.data(), buffer.size());
        if (n == 0) break;  // every writer is gone
        if (n > 0) output_.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return output_;
}

std::optional<int> ChildProcess::status() {
    if (!status_ && pid_ > 0) {
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    return status_;
}

}  // namespace testsupport
