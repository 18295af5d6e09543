#pragma once
// A private Xvfb for one test or benchmark: a free display picked with -displayfd, no reset when
// the last client leaves, stopped by its process id.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vidra_test {

class Xvfb {
public:
    explicit Xvfb(const std::string& screen = "800x600x24") {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd_text = std::to_string(fds[1]);
        std::vector<std::string> args = {"Xvfb",    "-displayfd", fd_text, "-noreset", "-nolisten",
                                         "tcp",     "-screen",    "0",     screen,     "+extension",
                                         "Composite"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = fork();
        if (pid_ == 0) {
            // Goes with the test even when the test dies; its probing chatter stays out of the log.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        if (null_fd >= 0) close(null_fd);
        close(fds[1]);
        if (pid_ < 0) {
            pid_ = 0;
            close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("Xvfb reported no display");
        }
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        // Accepting connections once it has written its number; check anyway.
        for (int i = 0; i < 100; ++i) {
            if (Display* d = XOpenDisplay(name_.c_str())) {
                XCloseDisplay(d);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        throw std::runtime_error("Xvfb does not accept connections");
    }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& name() const { return name_; }

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = 0;
        }
        unsetenv("DISPLAY");
    }

    pid_t pid_ = 0;
    std::string name_;
};

}  // namespace vidra_test
