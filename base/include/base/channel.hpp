#pragma once
// Multi-producer channels. A bounded channel makes senders wait while it is full. The channel
// closes when either side goes: once every sender is gone the receiver drains what is left and
// then reports Disconnected; once the receiver is gone every send fails at once, waiting ones too.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/result.hpp"

namespace base {

enum class SendError { Full, Disconnected };
enum class RecvError { Empty, Timeout, Disconnected };

template <class T>
class Sender;
template <class T>
class Receiver;

namespace detail {

template <class T>
struct ChannelState {
    explicit ChannelState(std::optional<size_t> cap) : capacity(cap) {}

    std::mutex mutex;
    std::condition_variable not_empty;
    std::condition_variable not_full;
    std::deque<T> queue;
    std::optional<size_t> capacity;
    size_t senders = 1;
    bool receiver_alive = true;

    bool full() const { return capacity && queue.size() >= *capacity; }
};

}  // namespace detail

template <class T>
class Sender {
  public:
    Sender() = default;
    Sender(const Sender& other) : state_(other.state_) { acquire(); }
    Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~Sender() { release(); }

    // Waits while the channel is full; fails only when the receiver is gone.
    Result<void, SendError> send(T value) {
        if (!state_) return make_unexpected(SendError::Disconnected);
        std::unique_lock lock(state_->mutex);
        state_->not_full.wait(lock, [&] { return !state_->receiver_alive || !state_->full(); });
        if (!state_->receiver_alive) return make_unexpected(SendError::Disconnected);
        state_->queue.push_back(std::move(value));
        state_->not_empty.notify_one();
        return {};
    }

    Result<void, SendError> try_send(T value) {
        if (!state_) return make_unexpected(SendError::Disconnected);
        std::lock_guard lock(state_->mutex);
        if (!state_->receiver_alive) return make_unexpected(SendError::Disconnected);
        if (state_->full()) return make_unexpected(SendError::Full);
        state_->queue.push_back(std::move(value));
        state_->not_empty.notify_one();
        return {};
    }

    bool is_disconnected() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

    bool valid() const { return state_ != nullptr; }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<size_t>);

    explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    void acquire() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        ++state_->senders;
    }
    void release() {
        if (!state_) return;
        // Let go of the state only after unlocking: this may be its last owner.
        auto state = std::move(state_);
        std::lock_guard lock(state->mutex);
        if (--state->senders == 0) state->not_empty.notify_all();
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
  public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Waits for a value; Disconnected once every sender is gone and the queue is empty.
    Result<T, RecvError> recv() {
        if (!state_) return make_unexpected(RecvError::Disconnected);
        std::unique_lock lock(state_->mutex);
        state_->not_empty.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop_locked();
    }

    Result<T, RecvError> try_recv() {
        if (!state_) return make_unexpected(RecvError::Disconnected);
        std::lock_guard lock(state_->mutex);
        if (state_->queue.empty() && state_->senders > 0) return make_unexpected(RecvError::Empty);
        return pop_locked();
    }

    template <class Rep, class Period>
    Result<T, RecvError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
        if (!state_) return make_unexpected(RecvError::Disconnected);
        std::unique_lock lock(state_->mutex);
        if (!state_->not_empty.wait_for(lock, timeout,
                                        [&] { return !state_->queue.empty() || state_->senders == 0; }))
            return make_unexpected(RecvError::Timeout);
        return pop_locked();
    }

    bool is_disconnected() const {
        if (!state_) return true;
        std::lock_guard lock(state_->mutex);
        return state_->senders == 0 && state_->queue.empty();
    }

    // Drops the receiving end: queued values are discarded and senders fail from now on.
    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
            state_->not_full.notify_all();
        }
        state_.reset();
    }

    bool valid() const { return state_ != nullptr; }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel(std::optional<size_t>);

    explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

    Result<T, RecvError> pop_locked() {
        if (state_->queue.empty()) return make_unexpected(RecvError::Disconnected);
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        state_->not_full.notify_one();
        return value;
    }

    std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::optional<size_t> capacity) {
    auto state = std::make_shared<detail::ChannelState<T>>(capacity);
    return {Sender<T>(state), Receiver<T>(state)};
}

// A channel that holds at most `capacity` values (at least one).
template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(size_t capacity) {
    return make_channel<T>(capacity == 0 ? 1 : capacity);
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    return make_channel<T>(std::nullopt);
}

}  // namespace base
