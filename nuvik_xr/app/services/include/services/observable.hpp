#pragma once
// Values that screens and services watch. An `Observable` tells its listeners, in the order they
// subscribed and inside the setter, when its value changes; a value equal to the current one
// changes nothing, and a listener that changes the value again makes the listeners still to
// come hear only the newest value. A `Broadcast` hands every event to every listener. Listening ends when the
// `Subscription` goes; either side may go first. Everything runs on the one event loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nvx {

namespace observable_detail {

template <class... Args>
struct Listeners {
    struct Entry {
        std::uint64_t id;
        std::function<void(const Args&...)> call;
    };
    std::vector<Entry> entries;
    std::uint64_t next = 0;
    std::uint64_t round = 0;

    // With `latestOnly`, a notification that a listener overtakes by notifying again stops:
    // the newer one has already told every listener the newer value, so none hears it twice.
    void notify(bool latestOnly, const Args&... args) {
        const std::uint64_t mine = ++round;
        // A listener may subscribe or unsubscribe others while it runs: walk a snapshot, and
        // skip the ones that went meanwhile.
        std::vector<std::uint64_t> ids;
        ids.reserve(entries.size());
        for (const auto& entry : entries) ids.push_back(entry.id);
        for (std::uint64_t id : ids) {
            if (latestOnly && round != mine) return;
            for (const auto& entry : entries) {
                if (entry.id != id) continue;
                auto call = entry.call;  // the entry may go while it runs
                call(args...);
                break;
            }
        }
    }
    void remove(std::uint64_t id) {
        std::erase_if(entries, [id](const Entry& entry) { return entry.id == id; });
    }
};

}  // namespace observable_detail

// Ends one subscription when it goes (or on `cancel`).
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) cancel();
    }

  private:
    std::function<void()> cancel_;
};

namespace observable_detail {

template <class T>
Subscription subscribe(const std::shared_ptr<Listeners<T>>& listeners,
                       std::function<void(const T&)> listener) {
    auto id = listeners->next++;
    listeners->entries.push_back({id, std::move(listener)});
    std::weak_ptr<Listeners<T>> weak = listeners;
    return Subscription([weak, id] {
        if (auto alive = weak.lock()) alive->remove(id);
    });
}

}  // namespace observable_detail

template <class T>
class Observable {
  public:
    explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return value_; }
    const T& operator()() const { return value_; }

    // Listeners run only when the value really changed.
    void set(T value) {
        if (value == value_) return;
        value_ = std::move(value);
        auto listeners = listeners_;  // a listener may end the observable's owner
        listeners->notify(true, value_);
    }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> listener) const {
        return observable_detail::subscribe(listeners_, std::move(listener));
    }

  private:
    T value_;
    std::shared_ptr<observable_detail::Listeners<T>> listeners_ =
        std::make_shared<observable_detail::Listeners<T>>();
};

template <class T>
class Broadcast {
  public:
    Broadcast() = default;
    Broadcast(const Broadcast&) = delete;
    Broadcast& operator=(const Broadcast&) = delete;

    void publish(const T& event) {
        auto listeners = listeners_;
        listeners->notify(false, event);
    }

    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> listener) const {
        return observable_detail::subscribe(listeners_, std::move(listener));
    }

  private:
    std::shared_ptr<observable_detail::Listeners<T>> listeners_ =
        std::make_shared<observable_detail::Listeners<T>>();
};

}  // namespace nvx
