#include "engine/time.hpp"

#include <cmath>
#include <limits>

namespace engine {

void Time::advance(Duration real) {
    if (real < Duration::zero()) real = Duration::zero();
    real_delta_ = real;
    real_elapsed_ += real;
    Duration d = real > max_delta_ ? max_delta_ : real;
    if (speed_ != 1.0)
        d = Duration(static_cast<Duration::rep>(std::llround(static_cast<double>(d.count()) * speed_)));
    if (paused_) d = Duration::zero();
    delta_ = d;
    elapsed_ += d;
}

std::uint32_t Time::begin_fixed_steps() {
    accumulator_ += delta_;
    auto due = accumulator_ / fixed_period_;
    std::uint32_t n;
    if (due > static_cast<decltype(due)>(max_steps_)) {
        // Too far behind: run the cap and let the rest go, instead of falling further behind.
        n = max_steps_;
        accumulator_ %= fixed_period_;
    } else {
        n = static_cast<std::uint32_t>(due);
        accumulator_ -= fixed_period_ * n;
    }
    fixed_steps_ = n;
    return n;
}

void Time::enter_fixed_step() {
    in_fixed_ = true;
    fixed_elapsed_ += fixed_period_;
}

void Time::leave_fixed_steps() {
    in_fixed_ = false;
}

Timer& Timer::tick_ns(Duration delta) {
    if (paused_) {
        times_finished_ = 0;
        if (mode_ == TimerMode::Repeating) finished_ = false;
        return *this;
    }
    if (mode_ != TimerMode::Repeating && finished_) {
        times_finished_ = 0;
        return *this;
    }
    elapsed_ += delta;
    finished_ = elapsed_ >= duration_;
    if (!finished_) {
        times_finished_ = 0;
        return *this;
    }
    if (mode_ == TimerMode::Repeating) {
        if (duration_.count() <= 0) {
            times_finished_ = std::numeric_limits<std::uint32_t>::max();
            elapsed_ = Duration::zero();
        } else {
            auto times = elapsed_ / duration_;
            times_finished_ = times > std::numeric_limits<std::uint32_t>::max()
                                  ? std::numeric_limits<std::uint32_t>::max()
                                  : static_cast<std::uint32_t>(times);
            elapsed_ %= duration_;
        }
    } else {
        times_finished_ = 1;
        elapsed_ = duration_;
    }
    return *this;
}

}  // namespace engine
