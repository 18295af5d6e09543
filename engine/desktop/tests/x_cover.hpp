#pragma once
// A plain window of one colour laid over part of a private X server's screen, on a connection of
// its own (no window manager moves it), and taken away when it goes.
#include <memory>
#include <string>

namespace engine::test {

class CoveringWindow {
  public:
    CoveringWindow(const std::string& display, int x, int y, unsigned width, unsigned height,
                   unsigned long rgb);
    ~CoveringWindow();
    CoveringWindow(const CoveringWindow&) = delete;
    CoveringWindow& operator=(const CoveringWindow&) = delete;
    bool ok() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace engine::test
