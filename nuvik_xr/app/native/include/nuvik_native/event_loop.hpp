#pragma once
// The app's event loop as the bridge sees it: a thread-safe, first-in first-out queue of tasks
// run on one thread, and the hooks run when it ends. The Qt app adapts its own loop to this;
// ManualLoop serves tests and tools.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace nuvik_native {

class EventLoop {
  public:
    virtual ~EventLoop() = default;
    // Any thread; the task runs later on the loop's thread, after the tasks posted before it.
    virtual void post(std::function<void()> task) = 0;
    // Runs `hook` once when the loop shuts down.
    virtual void on_shutdown(std::function<void()> hook) = 0;
};

// A loop driven by whoever calls run_pending / run_until. Its destructor runs the shutdown hooks
// and closes every reply channel still open on it.
class ManualLoop final : public EventLoop {
  public:
    ManualLoop() = default;
    ~ManualLoop() override;
    ManualLoop(const ManualLoop&) = delete;
    ManualLoop& operator=(const ManualLoop&) = delete;

    void post(std::function<void()> task) override;
    void on_shutdown(std::function<void()> hook) override;

    // Runs tasks until none is left, those posted meanwhile included; returns how many ran.
    std::size_t run_pending();
    // Tasks posted and not yet run.
    std::size_t waiting();
    // Runs tasks, waiting for more, until `done` holds or `timeout` passes; returns `done()`.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

  private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::function<void()>> shutdown_hooks_;
};

}  // namespace nuvik_native
