#pragma once
// Drawing on a test's X server, kept apart from code that Xlib's macros would break.
#include <cstdint>
#include <memory>
#include <string>

namespace skydeck::screens::test {

// Sets the root window's background of `display` to 0xRRGGBB and clears it; false when the
// display cannot be opened.
bool paint_root(const std::string& display, unsigned long rgb);

// A mapped top-level window with a title, filled with one colour, on its own connection.
class TestWindow {
  public:
    TestWindow(const std::string& display, const std::string& title, unsigned width, unsigned height,
               unsigned long rgb);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool ok() const;
    std::uint32_t id() const;
    // Paints the whole window again (what a redirected window then shows).
    void fill();
    void destroy();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace skydeck::screens::test
