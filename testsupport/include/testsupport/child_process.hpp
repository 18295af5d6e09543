#pragma once
// A program started as a child process for a test, its standard output and error on one pipe
// that is read without blocking. The child is killed (by its pid; on Windows by its handle) if it
// still runs when the object goes. On Windows the child has a console of its own.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
  public:
    struct Options {
        std::filesystem::path cwd;           // empty: the test's own
        std::vector<std::string> unset_env;  // e.g. DISPLAY, for a headless run
        // Sent to the child before it starts the program, blocked so that they wait for it,
        // pending, with the program's first instruction; the program starts with them blocked.
        // POSIX only.
        std::vector<int> pending_signals;
    };

    ChildProcess(const std::filesystem::path& program, std::vector<std::string> args,
                 const Options& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0 && out_ != -1; }
    pid_t pid() const { return pid_; }

    // Takes in whatever output is waiting, without waiting for more.
    void drain();
    const std::string& output() {
        drain();
        return output_;
    }
    // Reads until `text` appears in the output, the output ends, or `timeout` passes.
    const std::string& read_until(const std::string& text,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // The exit status once it has ended by itself (-1 for a signal); nothing while it runs.
    std::optional<int> status();
    // The exit status, waiting at most `timeout`; -1 when it did not end by itself.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
#ifdef _WIN32
    // Sends a console event (CTRL_C_EVENT, CTRL_BREAK_EVENT) to the child's own console, as a
    // person pressing the keys there; false if it could not be sent.
    bool console_event(unsigned long event) const;
    // Closes the child's console as Windows does for the child: its console's control routine
    // runs with CTRL_CLOSE_EVENT on a new thread of the child, and the child is ended
    // (STATUS_CONTROL_C_EXIT) as soon as that routine returns; false if it could not be started.
    // Wine makes no such event of a console's close (it ends the console's processes at once)
    // and leaves a process running whose close handler returned, so both halves are made here.
    bool close_console() const;
#endif

  private:
    pid_t pid_ = -1;
#ifdef _WIN32
    std::intptr_t process_ = 0;  // the process's handle
    std::intptr_t out_ = -1;     // the pipe's read end, a handle
#else
    int out_ = -1;
#endif
    std::optional<int> status_;
    std::string output_;
};

}  // namespace testsupport
