#pragma once
// The program's printed lines. Each line reaches standard output in one write and is flushed at
// once, because the UI app reads the renderer's lines through a pipe and may kill it at any time.
// A failed write (the reader has gone) is ignored and never raises SIGPIPE.
#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace base::out {

// Writes `text` followed by a line feed as one write to standard output.
void write_line(std::string_view text);

template <class... Args>
void line(fmt::format_string<Args...> format, Args&&... args) {
    write_line(fmt::format(format, std::forward<Args>(args)...));
}

// While alive, lines go to this object instead of standard output (tests).
class CaptureLines {
  public:
    CaptureLines();
    ~CaptureLines();
    CaptureLines(const CaptureLines&) = delete;
    CaptureLines& operator=(const CaptureLines&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view line) const;
    void clear();

    struct State;

  private:
    State* state_;
};

}  // namespace base::out
