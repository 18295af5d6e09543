#pragma once
// The Vulkan renderer: draws the primary window's frame. Opaque lit meshes first, then outlines,
// unlit textured screens and blended lit meshes back to front, then UI text and the ImGui pass on
// top. Images whose generation
// changed are uploaded through a staging buffer of the frame in flight, so the CPU never
// waits for a frame still on the GPU. Screens' images (fitted to the view, or lent) upload only
// their changed rows, converted straight into the texture at the size they are seen. The late
// camera steps run just before the camera is read. A frame that would show what the last one
// showed (no rows new, the camera still, nothing else changed) is neither drawn nor presented.
// Pipelines compile on a worker thread; until they are ready the frame is only cleared. It
// draws into the primary window, making its surface from the window's native handle
// (`NativeWindows`).
#include "engine/mesh.hpp"
#include "engine/native_window.hpp"
#include "engine/render.hpp"
#include "engine/ui.hpp"
#include "engine/ui_context.hpp"

#include "base/result.hpp"

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct Screenshot {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    glm::u8vec4 at(std::uint32_t x, std::uint32_t y) const;
    // Binary PPM (for looking at a test's frame).
    bool save_ppm(const std::string& path) const;
};

struct VulkanOptions {
    RenderSettings settings;
    // Wait for the display's refresh (FIFO); off: present at once (tests, benchmarks).
    bool vsync = true;
    // The font of UI text and of the ImGui windows.
    std::string font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    float ui_font_size = 17.0f;
    // Textures go through staging buffers and a GPU copy even where the CPU could write them
    // in place (CPU devices); the way of real GPUs, kept testable here.
    bool staging_uploads = false;
    // When set, a line per frame is appended to this file. A presented frame: the steady-clock
    // times (ns) of reading the camera and of the present's return, the camera's rotation x, y,
    // z, w, then the times the frame began, its textures were written and it was submitted. A
    // frame not drawn because it would show nothing new: "skipped" and the time it began.
    std::string frame_trace;
};

class VulkanRenderer final : public Renderer {
  public:
    // Opens the device for the windows' window system; an error when it has no Vulkan device fit
    // to draw into them.
    static base::Result<std::shared_ptr<VulkanRenderer>, std::string> create(
        std::shared_ptr<NativeWindows> windows, VulkanOptions options);
    ~VulkanRenderer() override;
    VulkanRenderer(const VulkanRenderer&) = delete;
    VulkanRenderer& operator=(const VulkanRenderer&) = delete;

    std::string name() const override { return "vulkan"; }
    void render(World& world) override;
    std::size_t pipelines_waiting() const override;
    // Waits until the worker compiled every pipeline (tests).
    void wait_for_pipelines() const;

    std::string device_name() const;
    std::uint64_t frames_presented() const;
    // Frames not drawn nor presented because they would have shown what the last one did.
    std::uint64_t frames_skipped() const;
    // Frames drawn whose pass cleared the depth buffer: those that draw a lit mesh.
    std::uint64_t frames_clearing_depth() const;
    // Device objects that wait until the frames that may use them are done.
    std::size_t objects_awaiting_release() const;
    // The next frame is drawn and presented even when it shows nothing new (benchmarks).
    void redraw();
    std::uint32_t swapchain_builds() const;
    glm::uvec2 swapchain_extent() const;

    // The size of the texture an image is drawn from now; none before it was first uploaded.
    std::optional<glm::uvec2> texture_size(Handle<Image> image) const;
    // Rows written into screens' textures (images fitted to the view or lent) in the last frame.
    std::size_t texture_rows_written() const;

    // The next frame is also copied back; its pixels then come from `take_screenshot`.
    void request_screenshot();
    std::optional<Screenshot> take_screenshot();

    // Draws the app's UI context in its pass (its fonts uploaded, its draw data drawn).
    void attach_ui(UiContext ui);
    UiFonts ui_fonts() const;
    // Text size with the UI's text font (layout).
    glm::vec2 measure_text(const std::string& text, float size) const;

    struct Impl;

  private:
    VulkanRenderer();
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
