#include "base/dropped_input.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace base {

namespace {

constexpr auto kSecond = std::chrono::seconds(1);

}  // namespace

std::string shown_run(std::string_view bytes, std::string (*show)(std::string_view)) {
    if (bytes.size() <= kShownBytes) return show(bytes);
    return fmt::format("{} ... ({} bytes)", show(bytes.substr(0, kShownBytes)), bytes.size());
}

void DroppedInputLines::took_in(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    credit_ = std::min(kAllowance, credit_ + std::min(bytes, kAllowance));
}

bool DroppedInputLines::spend(std::size_t size) {
    const std::size_t cost = size + kLineFraming;
    if (cost > credit_) return false;
    credit_ -= cost;
    return true;
}

bool DroppedInputLines::admit(std::size_t size, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (now - window_ >= kSecond) {
        window_ = now;
        lines_ = 0;
    }
    if (lines_ < kLinesPerSecond && spend(size)) {
        ++lines_;
        return true;
    }
    ++held_;
    return false;
}

std::optional<std::string> DroppedInputLines::summary(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (last_summary_ && now - *last_summary_ < kSecond) return std::nullopt;
    return summarise(now);
}

std::optional<std::string> DroppedInputLines::summary_at_end(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return summarise(now);
}

std::optional<std::string> DroppedInputLines::summarise(Clock::time_point now) {
    if (held_ == 0) return std::nullopt;
    std::string text = fmt::format("{} more invalid messages dropped", held_);
    if (!spend(text.size())) return std::nullopt;
    held_ = 0;
    last_summary_ = now;
    return text;
}

}  // namespace base
