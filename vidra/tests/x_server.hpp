#pragma once
// A private X server for one test or benchmark: a free display picked with -displayfd, no reset
// when the last client leaves, stopped by its process id (and with the test if the test dies).
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vidra_test {

class XServer {
  public:
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    ~XServer() {
        stop();
        if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
    }

    // Xvfb with one screen of the given geometry, e.g. "800x600x24".
    static std::unique_ptr<XServer> xvfb(const std::string& screen = "800x600x24") {
        std::unique_ptr<XServer> server(new XServer);
        server->start(
            {"Xvfb", "-noreset", "-nolisten", "tcp", "-screen", "0", screen, "+extension", "Composite"});
        return server;
    }

    // Xorg with the dummy driver (several RandR outputs); null when this machine cannot run it
    // (not root, or no Xorg with the dummy driver).
    static std::unique_ptr<XServer> xorg_dummy() {
        if (geteuid() != 0 || access("/usr/lib/xorg/modules/drivers/dummy_drv.so", R_OK) != 0 ||
            access("/usr/bin/Xorg", X_OK) != 0)
            return nullptr;
        std::unique_ptr<XServer> server(new XServer);
        char folder[] = "/tmp/vidra-xorg-XXXXXX";
        if (mkdtemp(folder) == nullptr) return nullptr;
        server->folder_ = folder;
        const std::string config = server->folder_ + "/dummy.conf";
        std::ofstream(config) << R"(Section "ServerFlags"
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
EndSection
Section "Screen"
  Identifier "screen0"
  Device "dummy0"
  Monitor "mon0"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 3840 2160
    Modes "1024x768"
  EndSubSection
EndSection
)";
        try {
            server->start({"Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-novtswitch",
                           "-sharevts", "vt7", "-logfile", server->folder_ + "/Xorg.log"});
        } catch (const std::exception&) {
            return nullptr;
        }
        return server;
    }

    const std::string& name() const { return name_; }

  private:
    XServer() = default;

    void start(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        pid_ = fork();
        if (pid_ == 0) {
            // Goes with the test even when the test dies; its chatter stays out of the test's log.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (null_fd >= 0) close(null_fd);
        close(fds[1]);
        if (pid_ < 0) {
            pid_ = 0;
            close(fds[0]);
            throw std::runtime_error("cannot start the X server");
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
        close(fds[0]);
        if (number.empty()) {
            stop();
            throw std::runtime_error("the X server reported no display");
        }
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        for (int i = 0; i < 100; ++i) {
            if (Display* d = XOpenDisplay(name_.c_str())) {
                XCloseDisplay(d);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop();
        throw std::runtime_error("the X server does not accept connections");
    }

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
    std::string folder_;
};

}  // namespace vidra_test
