#pragma once
// Runs a call that must come to an end, so that a loop that never ends fails its test instead of
// holding the whole run. The bound is generous: it catches a call that does not end, it does not
// measure how fast one does.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace testsupport {

// Runs `body` on a thread of its own and waits up to `bound` for it. A call still running then
// ends the test program with a line naming `what`: its thread still uses the test's objects, so
// nothing after it could be trusted.
inline void run_within(std::chrono::seconds bound, const char* what, std::function<void()> body) {
    struct State {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread worker([state, body = std::move(body)] {
        body();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->ended.notify_all();
    });
    {
        std::unique_lock lock(state->mutex);
        if (!state->ended.wait_for(lock, bound, [&] { return state->done; })) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what,
                         static_cast<long long>(bound.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    worker.join();
}

}  // namespace testsupport
