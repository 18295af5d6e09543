#pragma once
// What is written about input that was dropped (bytes on a link that are no message). The peer
// decides how much of it comes, so the lines about it never outgrow it: each dropped run is one
// line that shows at most its first kShownBytes bytes and then its length, at most
// kLinesPerSecond such lines go out a second, and every line is paid for out of the bytes that
// came in (kAllowance to start with, never more saved up). The lines held back are summed up as
// "N more invalid messages dropped", once a second at most and once more when the link ends. What
// is written about a link is so never more than what came over it plus kAllowance.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::size_t kShownBytes = 32;

// The bytes as `show` gives them; a run longer than kShownBytes as its first kShownBytes and its
// length: "[120, 120, 120] ... (2097152 bytes)".
std::string shown_run(std::string_view bytes, std::string (*show)(std::string_view));

// Shared by the threads of one link (or of every link of a server, so that connecting again buys
// no new allowance).
class DroppedInputLines {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLinesPerSecond = 10;
    static constexpr std::size_t kAllowance = 4096;
    // What a line costs beyond its text: the time stamp, level and target a log adds.
    static constexpr std::size_t kLineFraming = 64;

    // `bytes` more came in: what later lines may spend.
    void took_in(std::size_t bytes);
    // True when a line of `size` bytes about dropped input may be written now; if not it is
    // counted for the next summary.
    bool admit(std::size_t size, Clock::time_point now = Clock::now());
    // "N more invalid messages dropped" for the lines held back, when a second has passed since
    // the last summary and the input has paid for it; call it now and then.
    std::optional<std::string> summary(Clock::time_point now = Clock::now());
    // The same when a link ends, whatever the time since the last summary: nothing more may come
    // to carry the count of its last second.
    std::optional<std::string> summary_at_end(Clock::time_point now = Clock::now());

  private:
    bool spend(std::size_t size);
    std::optional<std::string> summarise(Clock::time_point now);

    std::mutex mutex_;
    std::size_t credit_ = kAllowance;
    Clock::time_point window_{};  // start of the second whose lines are counted
    std::size_t lines_ = 0;       // written in that second
    std::uint64_t held_ = 0;      // held back since the last summary
    std::optional<Clock::time_point> last_summary_;
};

}  // namespace base
