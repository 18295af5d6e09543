#pragma once
// The dispatcher: one worker thread answers the asynchronous calls in the order they came;
// synchronous calls are answered on the caller's thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "host.hpp"

namespace nuvikcore {

class Library {
  public:
    bool init_host(const NvHostApi* api);
    void dispatch_async(std::int32_t id, std::int64_t port, Bytes args);
    Bytes dispatch_sync(std::int32_t id, const Bytes& args);
    // NV_CAPABILITY_* bits of this build.
    std::uint32_t capabilities() const;
    // Stops posting, ends the worker and every object's threads.
    void shutdown();

    // The reply to one call (a stream call's unit reply); exposed for the library's own tests.
    // Empty when the call is answered later on `port`.
    Bytes handle(std::int32_t id, const Bytes& args, bool sync, std::int64_t port = 0);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::thread worker_;
    bool stopping_ = false;
};

Library& library();

}  // namespace nuvikcore
