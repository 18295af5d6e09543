#pragma once
// Time and timers, in whole nanoseconds so sums of deltas stay exact.
#include <chrono>
#include <cstdint>
#include <deque>

namespace engine {

using Duration = std::chrono::nanoseconds;

template <class Rep, class Period>
constexpr Duration to_duration(std::chrono::duration<Rep, Period> d) {
    return std::chrono::round<Duration>(d);
}
inline Duration seconds(double s) {
    return to_duration(std::chrono::duration<double>(s));
}
inline double as_secs(Duration d) {
    return std::chrono::duration<double>(d).count();
}

// The frame clock. Outside fixed steps `delta()` is the virtual frame delta (scaled, clamped,
// zero while paused); inside FixedPreUpdate/FixedUpdate/FixedPostUpdate it is the fixed period.
class Time {
  public:
    Duration delta() const { return in_fixed_ ? fixed_period_ : delta_; }
    double delta_secs() const { return as_secs(delta()); }
    Duration elapsed() const { return in_fixed_ ? fixed_elapsed_ : elapsed_; }
    double elapsed_secs() const { return as_secs(elapsed()); }
    // The measured frame delta, before clamping, scaling and pausing.
    Duration real_delta() const { return real_delta_; }
    Duration real_elapsed() const { return real_elapsed_; }

    bool is_paused() const { return paused_; }
    void pause() { paused_ = true; }
    void unpause() { paused_ = false; }
    // Frame deltas above this are cut down to it (a stall would otherwise flood the fixed steps).
    Duration max_delta() const { return max_delta_; }
    void set_max_delta(Duration d) { max_delta_ = d; }
    double relative_speed() const { return speed_; }
    void set_relative_speed(double speed) { speed_ = speed >= 0.0 ? speed : 0.0; }

    // Fixed steps.
    Duration fixed_period() const { return fixed_period_; }
    void set_fixed_period(Duration period) {
        fixed_period_ = period > Duration::zero() ? period : Duration{1};
    }
    void set_fixed_hz(double hz) { set_fixed_period(seconds(1.0 / hz)); }
    std::uint32_t max_fixed_steps_per_frame() const { return max_steps_; }
    void set_max_fixed_steps_per_frame(std::uint32_t n) { max_steps_ = n > 0 ? n : 1; }
    std::uint32_t fixed_steps_this_frame() const { return fixed_steps_; }
    // Virtual time not yet consumed by fixed steps.
    Duration overstep() const { return accumulator_; }
    bool in_fixed_step() const { return in_fixed_; }

    // Driven by the app.
    void advance(Duration real);
    std::uint32_t begin_fixed_steps();  // how many fixed steps run this frame
    void enter_fixed_step();
    void leave_fixed_steps();

  private:
    Duration delta_{};
    Duration elapsed_{};
    Duration real_delta_{};
    Duration real_elapsed_{};
    Duration max_delta_ = std::chrono::milliseconds(250);
    double speed_ = 1.0;
    bool paused_ = false;
    // 500 Hz: well above any display refresh, so each frame sees the newest head pose.
    Duration fixed_period_ = std::chrono::milliseconds(2);
    Duration fixed_elapsed_{};
    Duration accumulator_{};
    std::uint32_t max_steps_ = 64;
    std::uint32_t fixed_steps_ = 0;
    bool in_fixed_ = false;
};

// A clock for tests: each frame advances by the next scripted delta, else by `step`.
struct ManualClock {
    Duration step = std::chrono::microseconds(16667);
    std::deque<Duration> script;

    Duration next() {
        if (script.empty()) return step;
        Duration d = script.front();
        script.pop_front();
        return d;
    }
};

enum class TimerMode : std::uint8_t { Once, Repeating };

class Timer {
  public:
    Timer() = default;
    template <class Rep, class Period>
    Timer(std::chrono::duration<Rep, Period> duration, TimerMode mode)
        : duration_(to_duration(duration)), mode_(mode) {}
    static Timer from_seconds(double s, TimerMode mode) { return Timer(seconds(s), mode); }

    template <class Rep, class Period>
    Timer& tick(std::chrono::duration<Rep, Period> delta) {
        return tick_ns(to_duration(delta));
    }

    bool finished() const { return finished_; }
    bool just_finished() const { return times_finished_ > 0; }
    std::uint32_t times_finished_this_tick() const { return times_finished_; }
    Duration elapsed() const { return elapsed_; }
    double elapsed_secs() const { return as_secs(elapsed_); }
    Duration duration() const { return duration_; }
    Duration remaining() const { return duration_ - elapsed_; }
    double fraction() const { return duration_.count() == 0 ? 1.0 : as_secs(elapsed_) / as_secs(duration_); }
    TimerMode mode() const { return mode_; }
    bool paused() const { return paused_; }
    void pause() { paused_ = true; }
    void unpause() { paused_ = false; }
    void reset() {
        elapsed_ = Duration::zero();
        finished_ = false;
        times_finished_ = 0;
    }
    void set_duration(Duration d) { duration_ = d; }
    void set_elapsed(Duration d) { elapsed_ = d; }
    void set_mode(TimerMode mode) { mode_ = mode; }

  private:
    Timer& tick_ns(Duration delta);

    Duration duration_{};
    Duration elapsed_{};
    TimerMode mode_ = TimerMode::Once;
    bool finished_ = false;
    bool paused_ = false;
    std::uint32_t times_finished_ = 0;
};

}  // namespace engine
