#pragma once
// The in-scene immediate-mode UI (Dear ImGui): one context per app, the resource `UiContext` of
// `UiContextPlugin`. Its frame opens in First, right after the shell's events, so that mesh
// picking (PreUpdate) knows whether this frame's pointer is the UI's; the UI pass draws into it;
// a drawing renderer closes it in Render and draws its draw data, and whatever frame is still
// open in Last is closed there (a renderer that draws none). A drawing back end feeds each frame
// its display, time and input; without one the display is 1280×720 unless one was set, and the
// frame gets only the input a test gives the context.
#include "engine/app.hpp"
#include "engine/ui.hpp"

#include <glm/vec2.hpp>

#include <functional>
#include <memory>
#include <string>

struct ImGuiContext;
struct ImDrawData;

namespace engine {

struct UiFonts {
    // The font of UI text and of the ImGui windows; empty: the toolkit's built-in one.
    std::string path;
    float size = 17.0f;
};

// A handle: copies share one context, which lives as long as the last of them.
class UiContext {
  public:
    // A new context with its fonts loaded and its font atlas built.
    static UiContext create(const UiFonts& fonts = {});

    ImGuiContext* imgui() const;
    void make_current() const;

    // Called with the context current before each frame opens (display, time, input).
    void set_frame_feed(std::function<void()> feed);
    void begin_frame();
    bool frame_open() const;
    // Closes the frame with the Text nodes of `world` (if given) drawn over everything, as many
    // glyphs as one draw list holds, the newest text's first; its draw data, or null when no
    // frame was open.
    ImDrawData* end_frame(World* world);
    // The open frame's wish for the input; all false between frames.
    UiPassWants wants() const;
    // Text size with the text font (layout).
    glm::vec2 measure_text(const std::string& text, float size) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Inserts the context and runs its frames. `publish_wants`: the frame's wants-input flags go
// into `UiPassWants` when it opens and in PostUpdate (a back end with real input); otherwise they
// stay as tests set them.
struct UiContextPlugin {
    UiFonts fonts;
    bool publish_wants = false;
    void build(App& app);
};

}  // namespace engine
