#include "skydeck/scene_plugins/screens/video_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/out.hpp"
#include "skydeck/input/input_controller.hpp"
#include "skydeck/scene_plugins/screens/pointer.hpp"
#include "vidra/fatal.hpp"

namespace skydeck::screens {
namespace {

// Pixel size from a float, negative and not-a-number giving 0, too large the largest.
std::uint32_t saturating_u32(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967296.0f) return UINT32_MAX;
    return static_cast<std::uint32_t>(value);
}

// What a texture can be on a side (what GPUs offer). A larger source can only come from a bad
// message: its grey placeholder keeps the source's shape within this, and real frames bring
// their own size.
constexpr double kLargestImageSide = 16384.0;

glm::vec2 placeholder_size(float w, float h) {
    const double longer = std::max(w, h);
    if (longer <= kLargestImageSide) return {w, h};
    const double s = kLargestImageSide / longer;
    return {static_cast<float>(std::round(w * s)), static_cast<float>(std::round(h * s))};
}

// What a screen shows while it has no picture.
constexpr glm::u8vec4 kPlaceholderGrey{0x80, 0x80, 0x80, 0xFF};

// The 32-bit products of the resize line (they only feed printed text).
std::uint32_t bytes32(std::uint32_t w, std::uint32_t h) {
    return w * h * 4u;
}

}  // namespace

ScreenCapture ScreenCapture::library() {
    ScreenCapture capture;
    capture.frame_size = [](const records::RenderingWindow& window) -> std::optional<vidra::FrameSize> {
        try {
            return capture_frame_size(window);
        } catch (const vidra::FatalError&) {
            return std::nullopt;
        }
    };
    return capture;
}

glm::vec2 screen_world_size(glm::vec2 pixels, float fov_degrees) {
    const float s = (fov_degrees / 45.0f * 6.0f) / std::max(pixels.x, pixels.y);
    return {pixels.x * s, pixels.y * s};
}

VideoRendererInfo create_video_renderer_info(engine::Assets<engine::Image>& images,
                                             engine::Assets<engine::Mesh>& meshes,
                                             const records::RenderingWindow& window, float fov_degrees,
                                             std::optional<float> curvature, const ScreenCapture& capture) {
    float w = static_cast<float>(window.width);
    float h = static_cast<float>(window.height);
    std::optional<vidra::FrameSize> output = capture.frame_size ? capture.frame_size(window) : std::nullopt;
    if (output) {
        base::out::line("Output frame size: {} x {}, Rendering frame size: {} x {}", output->width,
                        output->height, w, h);
        w = static_cast<float>(output->width);
        h = static_cast<float>(output->height);
    } else {
        base::out::line("Target not found for screen capture");
    }
    // A source that reports no size would make the screen's size infinite: give it the common
    // 16:9 picture until its first frame brings the real one.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        w = 1920.0f;
        h = 1080.0f;
    }
    const glm::vec2 world = screen_world_size({w, h}, fov_degrees);
    base::out::line("VideoDecoderSize: {} x {}", world.x, world.y);

    VideoRendererInfo info;
    info.rendering_window = window;
    const glm::vec2 pixels = placeholder_size(w, h);
    info.frame_width = saturating_u32(pixels.x);
    info.frame_height = saturating_u32(pixels.y);
    engine::Image grey = engine::Image::filled(info.frame_width, info.frame_height, kPlaceholderGrey);
    grey.fit_to_view = true;  // drawn at the size the screen is seen
    info.image = images.add(std::move(grey));
    info.curvature = curvature.value_or(0.0f);
    info.mesh = meshes.add(data::create_curved_screen_mesh(world.x, world.y, info.curvature));
    info.world_width = world.x;
    info.world_height = world.y;
    return info;
}

std::pair<VideoRendererInfo, VideoRenderer> create_video_renderer(engine::Assets<engine::Image>& images,
                                                                  engine::Assets<engine::Mesh>& meshes,
                                                                  const records::RenderingWindow& window,
                                                                  float fov_degrees,
                                                                  std::optional<float> curvature,
                                                                  const ScreenCapture& capture) {
    VideoRendererInfo info =
        create_video_renderer_info(images, meshes, window, fov_degrees, curvature, capture);
    VideoRenderer renderer = start_capture_worker(info.image, window, *capture.threads, capture.backend);
    return {std::move(info), std::move(renderer)};
}

engine::Entity spawn_screen(engine::Commands& commands, const engine::Transform& transform,
                            std::pair<VideoRendererInfo, VideoRenderer> screen) {
    VideoRendererInfo info = std::move(screen.first);
    VideoRenderer renderer = std::move(screen.second);
    engine::Mesh3d mesh{info.mesh};
    engine::UnlitTexturedMaterial material{info.image, glm::vec4(1.0f)};
    return commands
        .spawn(mesh, material, transform, input::InputControllableEntity{}, std::move(renderer),
               std::move(info))
        .observe(pointer_click)
        .observe(pointer_down)
        .id();
}

void release_video_renderer(const VideoRendererInfo& info, engine::Assets<engine::Image>& images,
                            engine::Assets<engine::Mesh>& meshes, const VideoRenderer& renderer) {
    images.remove(info.image);
    meshes.remove(info.mesh);
    renderer.stop();
}

VideoRenderer stop_video_capture(const VideoRendererInfo& info, engine::Assets<engine::Image>& images,
                                 const VideoRenderer& renderer) {
    renderer.stop();
    if (engine::Image* image = images.get(info.image)) {
        // Written, not replaced, so the image counts as changed and its lent frame goes back.
        const engine::Image grey = engine::Image::filled(image->width, image->height, kPlaceholderGrey);
        image->write(grey.width, grey.height, grey.rgba);
    }
    return VideoRenderer{info.image, std::make_shared<FrameSlot>(), std::make_shared<StopFlag>(true),
                         nullptr};
}

VideoRenderer restart_video_capture(const VideoRendererInfo& info, const ScreenCapture& capture, bool quiet) {
    return start_capture_worker(info.image, info.rendering_window, *capture.threads, capture.backend,
                                CaptureStart{.again = true, .quiet = quiet});
}

void resize_video_renderer(VideoRendererInfo& info, float fov_degrees, engine::Assets<engine::Mesh>& meshes) {
    const glm::vec2 size = screen_world_size(
        {static_cast<float>(info.rendering_window.width), static_cast<float>(info.rendering_window.height)},
        fov_degrees);
    // A window without a size keeps the screen as it is rather than an infinite one.
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) return;
    info.world_width = size.x;
    info.world_height = size.y;
    if (meshes.contains(info.mesh))
        meshes.insert(info.mesh,
                      data::create_curved_screen_mesh(info.world_width, info.world_height, info.curvature));
}

namespace {

std::optional<engine::RowRange> changed_rows(const ConvertedFrame& frame) {
    if (!frame.changed_rows) return std::nullopt;
    return engine::RowRange{frame.changed_rows->first, frame.changed_rows->end};
}

// Bytes an image holds, own or lent (lent ones are always whole).
std::size_t image_bytes(const engine::Image& image) {
    return image.lent ? std::size_t{image.width} * image.height * 4 : image.rgba.size();
}

// The frame into the image: whole pixels only, the image resized to the frame's size first. A
// lent frame's pixels are shown where they lie; only its changed rows reach the texture.
void copy_frame(ConvertedFrame& frame, engine::Image& image) {
    const std::size_t frame_len =
        frame.lent ? std::size_t{frame.width} * frame.height * 4 : frame.bytes.size();
    const auto lend = [&] {
        image.lend(frame.width, frame.height, engine::LentPixels{std::move(frame.lent), frame.stride},
                   changed_rows(frame));
    };
    if (frame.width == image.width && frame.height == image.height) {
        if (!image.has_pixels()) return;
        if (image_bytes(image) != frame_len) {
            base::out::line("Size mismatch: texture {}x{} = {} bytes, frame {} bytes", frame.width,
                            frame.height, image_bytes(image), frame_len);
            return;
        }
        if (frame.lent && frame_len >= 4)
            lend();
        else if (frame_len >= 4)
            image.swap_pixels(frame.width, frame.height, frame.bytes, changed_rows(frame));
        return;
    }

    const std::uint32_t old_w = image.width, old_h = image.height;
    const std::size_t expected = static_cast<std::size_t>(frame.width) * frame.height * 4u;
    base::out::line(
        "Resized texture from {}x{} ({} bytes) to {}x{} ({} bytes) to match frame size (frame: {} bytes, "
        "expected: {} "
        "bytes)",
        old_w, old_h, bytes32(old_w, old_h), frame.width, frame.height, bytes32(frame.width, frame.height),
        frame_len, bytes32(frame.width, frame.height));
    // A frame of exactly the new size becomes the image's buffer; otherwise a zeroed buffer of
    // the new size takes what whole pixels the frame has.
    if (expected != 0 && frame.lent) {
        lend();
        return;
    }
    if (expected != 0 && frame_len == expected) {
        image.swap_pixels(frame.width, frame.height, frame.bytes);
        return;
    }
    image.width = frame.width;
    image.height = frame.height;
    image.lent.reset();
    image.rgba.assign(expected, 0);
    image.mark_changed();
    if (image.rgba.empty()) return;
    const std::size_t m = std::min(image.rgba.size(), frame_len);
    if (m == 0 || m % 4 != 0) {
        base::out::line("Frame size mismatch: texture {}x{} = {} bytes, frame {} bytes", frame.width,
                        frame.height, image.rgba.size(), frame_len);
        return;
    }
    std::memcpy(image.rgba.data(), frame.bytes.data(), m);
    image.mark_changed();
    base::out::line("Partial copy: copied {} bytes (texture: {} bytes, frame: {} bytes)", m,
                    image.rgba.size(), frame_len);
}

}  // namespace

void update_video_texture(engine::Commands commands, engine::ResMut<engine::Assets<engine::Image>> images,
                          engine::Query<engine::Entity, const VideoRenderer&> screens) {
    for (auto [entity, renderer] : screens) {
        if (!renderer.frame_slot) continue;
        // The frame is moved out under the slot's lock and copied after it, so the capture
        // thread never waits for the copy.
        std::optional<ConvertedFrame> frame = renderer.frame_slot->take();
        if (!frame) continue;
        engine::Image* image = images->get(renderer.image);
        if (image == nullptr) {
            commands.entity(entity).remove<VideoRendererInfo>();
            continue;
        }
        copy_frame(*frame, *image);
    }
}

}  // namespace skydeck::screens
