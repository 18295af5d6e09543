#pragma once
// An event stream of a native stream call. It buffers every item that arrives until someone
// listens, then delivers in arrival order. An error ends it; so does the end-of-stream reply or
// the listener's cancel. A listener that throws ends nothing: the fault is reported with the
// stream's name and the next item is delivered as usual. Everything happens on the event loop.
// When the last copy of a stream goes, its receive channel closes.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace nuvik_native {

// Where the faults of stream listeners go: the stream's name and the exception's text. Until
// the app sets one (its log), they go to standard error. Setting an empty one restores that.
using ListenerFaultSink = std::function<void(std::string_view stream, std::string_view fault)>;
void set_listener_fault_sink(ListenerFaultSink sink);
void report_listener_fault(std::string_view stream, std::exception_ptr fault) noexcept;

template <class T>
class NativeStream {
    struct State;

  public:
    using OnItem = std::function<void(const T&)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

    NativeStream() : state_(std::make_shared<State>()) {}
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved; clang-tidy 14 misses it in a template
    explicit NativeStream(std::string name) : NativeStream() { state_->name = std::move(name); }

    const std::string& name() const { return state_->name; }

    // What the receive channel holds: it must not keep a stream alive that nobody has.
    class Weak {
      public:
        std::optional<NativeStream> lock() const {
            if (auto state = state_.lock()) return NativeStream(std::move(state));
            return std::nullopt;
        }

      private:
        friend class NativeStream;
        explicit Weak(std::weak_ptr<State> state) : state_(std::move(state)) {}
        std::weak_ptr<State> state_;
    };
    Weak weak() const { return Weak(state_); }

    // One listener per stream; items buffered so far are delivered at once, in order.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved; clang-tidy 14 misses it in a template
    void listen(OnItem on_item, OnError on_error = {}, OnDone on_done = {}) const {
        if (state_->listening) throw std::logic_error("the stream already has a listener");
        state_->listening = true;
        state_->on_item = std::move(on_item);
        state_->on_error = std::move(on_error);
        state_->on_done = std::move(on_done);
        flush();
    }
    void pause() const { state_->paused = true; }
    void resume() const {
        state_->paused = false;
        flush();
    }
    // Stops delivery and closes the receive channel; nothing more arrives, not even the end.
    void cancel() const {
        if (state_->cancelled) return;
        state_->cancelled = true;
        state_->events.clear();
        close();
    }
    bool is_closed() const { return state_->closed; }

    // The producing side (the bridge).
    void push_item(T item) const { push(Event{std::move(item)}); }
    void push_error(std::exception_ptr error) const { push(Event{std::move(error)}); }
    void push_end() const { push(Event{End{}}); }
    // NOLINTNEXTLINE(performance-unnecessary-value-param): moved; clang-tidy 14 misses it in a template
    void set_closer(std::function<void()> closer) const { state_->closer = std::move(closer); }

  private:
    struct End {};
    using Event = std::variant<T, std::exception_ptr, End>;

    struct State {
        State() = default;
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        ~State() {
            if (!closed && closer) closer();
        }

        std::deque<Event> events;
        OnItem on_item;
        OnError on_error;
        OnDone on_done;
        std::function<void()> closer;
        std::string name = "a native stream";
        bool listening = false;
        bool paused = false;
        bool cancelled = false;
        bool ended = false;   // an error or end was received: nothing more is taken
        bool closed = false;  // the receive channel is closed
        bool flushing = false;
    };

    void push(Event event) const {
        if (state_->ended || state_->cancelled) return;
        if (!std::holds_alternative<T>(event)) {
            state_->ended = true;
            close();
        }
        state_->events.push_back(std::move(event));
        flush();
    }

    void close() const {
        if (state_->closed) return;
        state_->closed = true;
        if (auto closer = std::move(state_->closer)) closer();
    }

    void flush() const {
        auto state = state_;  // a listener may drop the last stream value while it runs
        if (state->flushing) return;
        state->flushing = true;
        while (state->listening && !state->paused && !state->cancelled && !state->events.empty()) {
            Event event = std::move(state->events.front());
            state->events.pop_front();
            // A listener's fault is its own: the stream goes on with the next event.
            auto guarded = [&state](auto&& call) {
                try {
                    call();
                } catch (...) {
                    report_listener_fault(state->name, std::current_exception());
                }
            };
            if (auto* item = std::get_if<T>(&event)) {
                if (state->on_item) guarded([&] { state->on_item(*item); });
            } else if (auto* error = std::get_if<std::exception_ptr>(&event)) {
                if (state->on_error) guarded([&] { state->on_error(*error); });
                if (state->on_done) guarded(state->on_done);
            } else if (state->on_done) {
                guarded(state->on_done);
            }
        }
        state->flushing = false;
    }

    explicit NativeStream(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace nuvik_native
