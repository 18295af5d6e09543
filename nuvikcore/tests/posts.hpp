#pragma once
// What the library posts to the app, as a host receives it: each item's bytes, a bounded wait for
// the next ones, and the items read back as the success replies they are.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "nuvikcore/abi.h"
#include "records/wire.hpp"

namespace nuvikcore::testing {

class Posts {
  public:
    explicit Posts(std::chrono::milliseconds patience = std::chrono::seconds(5)) : patience_(patience) {}
    Posts(const Posts&) = delete;
    Posts& operator=(const Posts&) = delete;

    // A host whose every post comes here.
    const NvHostApi* host() const { return &api_; }

    // Whether `n` items have come, waiting for them at most the patience given.
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, patience_, [&] { return items_.size() >= n; });
    }
    // The items once `n` have come (or the patience ran out), each read as a success reply
    // holding one T.
    template <class T>
    std::vector<T> wait_for(std::size_t n) {
        wait_for(n);
        return replies([](records::wire::Reader& r) { return records::codec::read<T>(r); });
    }

    // The items so far, each read by `read` after its success byte.
    template <class Read>
    auto replies(Read&& read) {
        std::vector<std::vector<std::uint8_t>> items;
        {
            std::lock_guard lock(mutex_);
            items = items_;
        }
        std::vector<decltype(read(std::declval<records::wire::Reader&>()))> read_back;
        for (const auto& item : items) {
            records::wire::Reader r(item);
            EXPECT_EQ(r.u8(), NV_ACTION_SUCCESS);
            read_back.push_back(read(r));
        }
        return read_back;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    static std::int32_t post(void* context, std::int64_t, const std::uint8_t* bytes, std::int32_t length) {
        auto* self = static_cast<Posts*>(context);
        std::lock_guard lock(self->mutex_);
        self->items_.emplace_back(bytes, bytes + length);
        self->changed_.notify_all();
        return 1;
    }

    std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<std::uint8_t>> items_;
    NvHostApi api_{sizeof(NvHostApi), NV_HOST_API_VERSION, &Posts::post, this, nullptr};
};

}  // namespace nuvikcore::testing
