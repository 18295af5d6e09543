#include "base/out.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "platform_io.hpp"

namespace base::out {

struct CaptureLines::State {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

namespace {

std::mutex g_mutex;
CaptureLines::State* g_capture = nullptr;

}  // namespace

void write_line(std::string_view text) {
    std::string buffer;
    buffer.reserve(text.size() + 1);
    buffer.append(text);
    buffer.push_back('\n');

    std::lock_guard lock(g_mutex);
    if (g_capture != nullptr) {
        std::lock_guard capture_lock(g_capture->mutex);
        g_capture->lines.emplace_back(text);
        return;
    }
    detail::write_stdout_whole(buffer);
}

CaptureLines::CaptureLines() : state_(new State) {
    std::lock_guard lock(g_mutex);
    g_capture = state_;
}

CaptureLines::~CaptureLines() {
    {
        std::lock_guard lock(g_mutex);
        if (g_capture == state_) g_capture = nullptr;
    }
    delete state_;
}

std::vector<std::string> CaptureLines::lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

bool CaptureLines::contains(std::string_view line) const {
    std::lock_guard lock(state_->mutex);
    return std::find(state_->lines.begin(), state_->lines.end(), line) != state_->lines.end();
}

void CaptureLines::clear() {
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

}  // namespace base::out
