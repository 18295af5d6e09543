#pragma once
// The renderer seam. A renderer draws the world once per frame (Render schedule) and owns a
// pipeline cache whose "waiting" count tells when everything is compiled. The null renderer
// of the tests draws nothing and becomes ready at scripted frames.
#include "engine/app.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// GPU back ends, as a set.
struct Backends {
    enum Bit : std::uint8_t { Vulkan = 1, Dx12 = 2, Metal = 4, Gl = 8 };
    std::uint8_t bits = Vulkan | Dx12 | Metal;  // the primary back ends

    static Backends only(Bit b) { return Backends{static_cast<std::uint8_t>(b)}; }
    bool contains(Bit b) const { return (bits & b) != 0; }
    bool operator==(const Backends&) const = default;
};
std::string to_string(Backends b);  // e.g. "VULKAN | DX12"

enum class PowerPreference : std::uint8_t { None, LowPower, HighPerformance };
std::string to_string(PowerPreference p);  // "None", "LowPower", "HighPerformance"

struct Dx12Compiler {
    enum class Kind : std::uint8_t { Fxc, DynamicDxc };
    Kind kind = Kind::Fxc;
    std::string dll_path;          // for DynamicDxc
    std::string max_shader_model;  // e.g. "6.7"
    bool operator==(const Dx12Compiler&) const = default;
};
std::string to_string(
    const Dx12Compiler& c);  // "Fxc" or "DynamicDxc { dll_path: \"…\", max_shader_model: 6.7 }"

struct RenderSettings {
    Backends backends;
    PowerPreference power_preference = PowerPreference::HighPerformance;
    Dx12Compiler dx12_compiler;
    bool pipelines_in_background = true;
};

class Renderer {
  public:
    virtual ~Renderer() = default;
    virtual std::string name() const = 0;
    // Draws one frame of `world` (cameras, meshes, UI nodes).
    virtual void render(World& world) = 0;
    // Pipelines queued but not yet compiled.
    virtual std::size_t pipelines_waiting() const = 0;
};

// Draws nothing. Pipeline `i` becomes ready once `ready_after_frames[i]` frames were rendered.
class NullRenderer final : public Renderer {
  public:
    NullRenderer() = default;
    explicit NullRenderer(std::vector<std::uint64_t> ready_after_frames)
        : ready_after_(std::move(ready_after_frames)) {}
    std::string name() const override { return "null"; }
    // Runs the late camera steps, as a drawing renderer does before it reads the camera.
    void render(World& world) override;
    std::size_t pipelines_waiting() const override;
    std::uint64_t frames_rendered() const { return frames_; }

  private:
    std::vector<std::uint64_t> ready_after_;
    std::uint64_t frames_ = 0;
};

// The engine's view of the renderer's pipeline cache (read in Extract).
class PipelineCache {
  public:
    explicit PipelineCache(std::shared_ptr<Renderer> renderer) : renderer_(std::move(renderer)) {}
    std::size_t waiting_pipelines() const { return renderer_ ? renderer_->pipelines_waiting() : 0; }

  private:
    std::shared_ptr<Renderer> renderer_;
};

struct RenderServer {
    std::shared_ptr<Renderer> renderer;
    RenderSettings settings;
};

struct RenderPlugin {
    std::shared_ptr<Renderer> renderer = std::make_shared<NullRenderer>();
    RenderSettings settings;
    void build(App& app);
};

}  // namespace engine
