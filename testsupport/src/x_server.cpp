#include "testsupport/x_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace testsupport {

namespace {

// Same as the shared xorg-dummy.conf of the project: a dummy device with wide sync ranges.
constexpr const char* kDummyConfig = R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy0"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "mon0"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen0"
  Device "dummy0"
  Monitor "mon0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
    Modes "1920x1080"
  EndSubSection
EndSection
)";

std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (::poll(&p, 1, left > 0 ? left : 1) <= 0) continue;
        char buffer[32];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.find('\n') != std::string::npos) break;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

XServer::XServer() : XServer(Options{}) {}

// A server can fail to come up when many start at once (a display number taken between the
// server's probe and its listen); a second try gets another number.
XServer::XServer(Options options) {
    for (int attempt = 0; attempt < 3 && !start(options); ++attempt) {
    }
}

bool XServer::start(const Options& options) {
    error_.clear();
    if (!config_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(config_dir_, ignored);
        config_dir_.clear();
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = "pipe failed";
        return false;
    }
    std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> args;
    if (options.kind == Kind::Xvfb) {
        args = {"Xvfb",
                "-displayfd",
                fd_text,
                "-noreset",
                "-nolisten",
                "tcp",
                "-screen",
                "0",
                std::to_string(options.width) + "x" + std::to_string(options.height) + "x24"};
    } else {
        char pattern[] = "/tmp/nv-xorg-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error_ = "mkdtemp failed";
            return false;
        }
        config_dir_ = pattern;
        std::ofstream(config_dir_ + "/dummy.conf") << kDummyConfig;
        args = {"Xorg",        "-displayfd", fd_text,    "-config",   config_dir_ + "/dummy.conf",
                "-configdir",  config_dir_,  "-noreset", "-nolisten", "tcp",
                "-novtswitch", "-sharevts",  "vt7",      "-logfile",  config_dir_ + "/xorg.log"};
    }

    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDOUT_FILENO);
            ::dup2(null_fd, STDERR_FILENO);
        }
        ::setpgid(0, 0);
        // 32 MB, glibc's largest mapping threshold; trimming above it keeps the pages.
        if (options.heap_request_buffers)
            ::setenv("GLIBC_TUNABLES",
                     "glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=67108864", 1);
        // A test that dies does not leave its server behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid_ < 0) {
        ::close(fds[0]);
        error_ = "fork failed";
        return false;
    }
    std::string number = read_display_number(fds[0], std::chrono::seconds(20));
    ::close(fds[0]);
    if (number.empty()) {
        error_ = args[0] + " did not report a display";
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
    }
    display_ = ":" + number;
    if (options.kind == Kind::XorgDummyOutputsInUse && !switch_on_every_output()) {
        error_ = "the dummy driver's outputs could not all be switched on";
        stop();
        display_.clear();
        return false;
    }
    if (options.export_display) {
        const char* previous = std::getenv("DISPLAY");
        had_display_ = previous != nullptr;
        if (had_display_) previous_display_ = previous;
        ::setenv("DISPLAY", display_.c_str(), 1);
        exported_ = true;
    }
    return true;
}

XServer::~XServer() {
    if (exported_) {
        if (had_display_)
            ::setenv("DISPLAY", previous_display_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
    stop();
    if (!config_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(config_dir_, ignored);
    }
}

void XServer::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
}

bool XServer::switch_on_every_output() const {
    std::string modes = "xrandr";
    std::string outputs = "xrandr";
    for (int i = 1; i <= 15; ++i) {
        const std::string output = "DUMMY" + std::to_string(i);
        modes += " --addmode " + output + " 640x480";
        outputs += " --output " + output + " --mode 640x480 --pos 0x0";
    }
    return run(modes) == 0 && run(outputs) == 0;
}

int XServer::run(const std::string& command) const {
    // Exported, so every part of a compound command (a loop, `a && b`) talks to this server.
    std::string full = "export DISPLAY=" + display_ + "; " + command;
    int status = std::system(full.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
