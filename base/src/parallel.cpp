#include "base/parallel.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

namespace {

class Pool {
  public:
    Pool() {
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        const unsigned workers = std::min(hw, 8u) - 1;
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void run(std::size_t rows, const std::function<void(std::size_t, std::size_t)>& body,
             std::size_t min_rows_per_part) {
        const std::size_t parts = std::min<std::size_t>(
            threads_.size() + 1,
            std::max<std::size_t>(1, rows / std::max<std::size_t>(1, min_rows_per_part)));
        // One job at a time. A caller that finds the pool busy (another capture thread, the
        // renderer) works alone rather than wait for someone else's job to end.
        std::unique_lock job_lock(job_mutex_, std::try_to_lock);
        if (parts <= 1 || !job_lock.owns_lock()) {
            body(0, rows);
            return;
        }
        {
            std::lock_guard lock(mutex_);
            body_ = &body;
            rows_ = rows;
            parts_ = parts;
            next_part_ = 1;  // part 0 is the caller's
            pending_ = parts - 1;
            ++generation_;
        }
        wake_.notify_all();
        body(0, rows / parts);
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
        body_ = nullptr;
    }

  private:
    void work() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return quit_ || (generation_ != seen && next_part_ < parts_); });
            if (quit_) return;
            const std::size_t part = next_part_++;
            if (next_part_ >= parts_) seen = generation_;
            const auto* body = body_;
            const std::size_t begin = rows_ * part / parts_;
            const std::size_t end = rows_ * (part + 1) / parts_;
            lock.unlock();
            (*body)(begin, end);
            lock.lock();
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::mutex job_mutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::vector<std::thread> threads_;
    const std::function<void(std::size_t, std::size_t)>* body_ = nullptr;
    std::size_t rows_ = 0;
    std::size_t parts_ = 0;
    std::size_t next_part_ = 0;
    std::size_t pending_ = 0;
    std::uint64_t generation_ = 0;
    bool quit_ = false;
};

}  // namespace

void parallel_rows(std::size_t rows, const std::function<void(std::size_t, std::size_t)>& body,
                   std::size_t min_rows_per_part) {
    static Pool pool;
    pool.run(rows, body, min_rows_per_part);
}

}  // namespace base
