#pragma once
// The asynchronous result of a native call: completed once, on the event loop, with a value or
// an error. Continuations run on the loop too. It can be awaited from a coroutine whose resumption
// on the loop is fine (QCoro tasks, for instance).
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace nuvik_native {

template <class T>
class Async {
  public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    Async() : state_(std::make_shared<State>()) {}

    static Async failed(std::exception_ptr error) {
        Async result;
        result.set_error(std::move(error));
        return result;
    }

    bool is_ready() const { return state_->value.has_value() || state_->error; }
    bool has_error() const { return static_cast<bool>(state_->error); }
    std::exception_ptr error() const { return state_->error; }

    // The value, or the error raised; a result not yet completed is a logic error.
    T get() const {
        if (state_->error) std::rethrow_exception(state_->error);
        if (!state_->value) throw std::logic_error("the native call has not completed yet");
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

    // Runs `hook` once the result is complete (at once when it already is).
    void on_ready(std::function<void()> hook) const {
        if (is_ready()) {
            hook();
            return;
        }
        state_->hooks.push_back(std::move(hook));
    }

    void set_value(Value value = Value{}) const {
        if (is_ready()) return;
        state_->value.emplace(std::move(value));
        finish();
    }
    void set_error(std::exception_ptr error) const {
        if (is_ready()) return;
        state_->error = std::move(error);
        finish();
    }

    bool await_ready() const noexcept { return is_ready(); }
    void await_suspend(std::coroutine_handle<> handle) const {
        on_ready([handle] { handle.resume(); });
    }
    T await_resume() const { return get(); }

  private:
    struct State {
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::function<void()>> hooks;
    };

    void finish() const {
        auto hooks = std::move(state_->hooks);
        state_->hooks.clear();
        for (auto& hook : hooks) hook();
    }

    std::shared_ptr<State> state_;
};

}  // namespace nuvik_native
