#pragma once
// The bridge's event loop on a Qt event loop: tasks are queued to an object of the thread that
// made it (the GUI thread, in the app) and run in the order they were posted; the shutdown hooks
// run when the application is about to quit.
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "nuvik_native/event_loop.hpp"

namespace nuvik_native::qt {

class QtEventLoop final : public EventLoop {
  public:
    QtEventLoop();
    ~QtEventLoop() override;
    QtEventLoop(const QtEventLoop&) = delete;
    QtEventLoop& operator=(const QtEventLoop&) = delete;

    void post(std::function<void()> task) override;
    void on_shutdown(std::function<void()> hook) override;

  private:
    void run_shutdown_hooks();

    std::unique_ptr<QObject> context_;
    std::vector<std::function<void()>> hooks_;
    bool shut_down_ = false;
};

}  // namespace nuvik_native::qt
