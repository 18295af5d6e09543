#include "nuvik_native/event_loop.hpp"

#include "nuvik_native/ports.hpp"

namespace nuvik_native {

ManualLoop::~ManualLoop() {
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(mutex_);
        hooks.swap(shutdown_hooks_);
    }
    for (auto& hook : hooks) hook();
    PortRegistry::instance().forget(this);
}

void ManualLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
}

void ManualLoop::on_shutdown(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    shutdown_hooks_.push_back(std::move(hook));
}

std::size_t ManualLoop::run_pending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return ran;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++ran;
    }
}

std::size_t ManualLoop::waiting() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

bool ManualLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        run_pending();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        if (!posted_.wait_until(lock, deadline, [&] { return !tasks_.empty(); })) return done();
    }
}

}  // namespace nuvik_native
