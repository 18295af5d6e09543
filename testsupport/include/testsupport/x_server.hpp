#pragma once
// A private X server for one test program: Xvfb for a single monitor, or Xorg with the dummy
// driver where outputs must be added or moved. The display number is chosen by the server
// itself (-displayfd), so parallel runs never meet; the server is ended by its process id.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class XServer {
  public:
    // XorgDummyOutputsInUse: the dummy driver's DUMMY1..15 are switched on too (640 x 480 at
    // 0, 0, each a clone of DUMMY0's corner), so no output is left free.
    enum class Kind { Xvfb, XorgDummy, XorgDummyOutputsInUse };

    struct Options {
        Kind kind = Kind::Xvfb;
        int width = 1920;
        int height = 1080;
        // Sets DISPLAY for this process while the server runs.
        bool export_display = true;
        // The server keeps a client's large request buffer (a software renderer's 8 MB
        // PutImage a frame) in its heap. glibc otherwise maps such a buffer afresh for each
        // request, faulting in 8 MB of zeroed pages every frame, until the server frees one
        // large buffer, which on a desktop another client's first request brings about and
        // with a single client never happens (benchmarks).
        bool heap_request_buffers = false;
    };

    XServer();
    explicit XServer(Options options);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server could not be started; `error()` says why.
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":N"
    const std::string& error() const { return error_; }

    // Runs a command with DISPLAY set to this server; returns its exit status.
    int run(const std::string& command) const;

    // Ends the server now (tests of a server that goes away); DISPLAY stays set.
    void stop();

  private:
    bool start(const Options& options);
    bool switch_on_every_output() const;

    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
    std::string previous_display_;
    bool had_display_ = false;
    bool exported_ = false;
    std::string config_dir_;
};

}  // namespace testsupport
