#pragma once
// Screens: one entity per shown monitor or window, with its image, its (flat or curved) mesh and
// its capture thread. Every screen observer builds, spawns and frees screens through these.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <glm/vec2.hpp>

#include "engine/assets.hpp"
#include "engine/mesh.hpp"
#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "records/rendering_window.hpp"
#include "skydeck/data/video_renderer_info.hpp"
#include "skydeck/scene_plugins/screens/capture_worker.hpp"
#include "vidra/capturer.hpp"

namespace skydeck::screens {

using data::VideoRendererInfo;

// Where screens get their pictures from: the capture library, or a scripted source in tests.
// `RenderingWindowManagerPlugin` inserts the default unless one is there already.
struct ScreenCapture {
    CaptureBackend backend;
    // The frame size a window's capture will deliver; none when no capture target matches it.
    std::function<std::optional<vidra::FrameSize>(const records::RenderingWindow&)> frame_size;
    // Every screen's capture thread, shared by the copies.
    std::shared_ptr<CaptureThreads> threads = std::make_shared<CaptureThreads>();

    // The capture library's own: targets listed now, the size measured live. A listing the
    // system refuses (no display) counts as no target.
    static ScreenCapture library();
};

// World size of a picture of `pixels` (width, height): the longer side is fov / 45 * 6 units,
// the aspect ratio kept.
glm::vec2 screen_world_size(glm::vec2 pixels, float fov_degrees);

// The screen's description with a new grey image and a new mesh in the stores. Prints the frame
// size it sized the screen for, and its world size.
VideoRendererInfo create_video_renderer_info(engine::Assets<engine::Image>& images,
                                             engine::Assets<engine::Mesh>& meshes,
                                             const records::RenderingWindow& window, float fov_degrees,
                                             std::optional<float> curvature,
                                             const ScreenCapture& capture = ScreenCapture::library());

// The same, plus the screen's capture thread, started now.
std::pair<VideoRendererInfo, VideoRenderer> create_video_renderer(
    engine::Assets<engine::Image>& images, engine::Assets<engine::Mesh>& meshes,
    const records::RenderingWindow& window, float fov_degrees, std::optional<float> curvature,
    const ScreenCapture& capture = ScreenCapture::library());

// Queues the screen entity: mesh, unlit material showing the image, transform, movable marker,
// the two components, and the pointer observers (click, then press). The id is usable at once;
// the entity exists once the commands are applied.
engine::Entity spawn_screen(engine::Commands& commands, const engine::Transform& transform,
                            std::pair<VideoRendererInfo, VideoRenderer> screen);

// Frees the screen's image and mesh and tells its capture thread to end. The caller despawns
// the entity.
void release_video_renderer(const VideoRendererInfo& info, engine::Assets<engine::Image>& images,
                            engine::Assets<engine::Mesh>& meshes, const VideoRenderer& renderer);

// A screen whose source has gone: its capture is told to end and its image turns grey as before
// its first frame. Answers the component the screen keeps meanwhile: no capture, an empty slot.
VideoRenderer stop_video_capture(const VideoRendererInfo& info, engine::Assets<engine::Image>& images,
                                 const VideoRenderer& renderer);
// A new capture of the screen's window into the screen's image, started again (`CaptureStart`):
// only the window's own target will do, and a quiet one does not say why it failed.
VideoRenderer restart_video_capture(const VideoRendererInfo& info, const ScreenCapture& capture,
                                    bool quiet = false);

// New world size for a new field of view (from the window's own size), mesh rebuilt in place.
void resize_video_renderer(VideoRendererInfo& info, float fov_degrees, engine::Assets<engine::Mesh>& meshes);

// Each frame: the newest captured frame of each screen into its image, the image resized when
// the frame's size changed. A screen whose image has left the store loses its VideoRendererInfo.
void update_video_texture(engine::Commands commands, engine::ResMut<engine::Assets<engine::Image>> images,
                          engine::Query<engine::Entity, const VideoRenderer&> screens);

}  // namespace skydeck::screens
