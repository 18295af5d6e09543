#include "engine/render.hpp"

#include "engine/late_camera.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

std::string to_string(Backends b) {
    std::string out;
    auto add = [&](Backends::Bit bit, const char* name) {
        if (!b.contains(bit)) return;
        if (!out.empty()) out += " | ";
        out += name;
    };
    add(Backends::Vulkan, "VULKAN");
    add(Backends::Dx12, "DX12");
    add(Backends::Metal, "METAL");
    add(Backends::Gl, "GL");
    return out.empty() ? "(empty)" : out;
}

std::string to_string(PowerPreference p) {
    switch (p) {
        case PowerPreference::None: return "None";
        case PowerPreference::LowPower: return "LowPower";
        case PowerPreference::HighPerformance: return "HighPerformance";
    }
    return "None";
}

std::string to_string(const Dx12Compiler& c) {
    if (c.kind == Dx12Compiler::Kind::Fxc) return "Fxc";
    return fmt::format("DynamicDxc {{ dll_path: \"{}\", max_shader_model: {} }}", c.dll_path,
                       c.max_shader_model);
}

void NullRenderer::render(World& world) {
    run_late_camera_update(world);
    ++frames_;
}

std::size_t NullRenderer::pipelines_waiting() const {
    return static_cast<std::size_t>(std::count_if(ready_after_.begin(), ready_after_.end(),
                                                  [this](std::uint64_t f) { return f > frames_; }));
}

namespace {
void render_frame(ResMut<RenderServer> server, World& world) {
    if (server->renderer) server->renderer->render(world);
}
}  // namespace

void RenderPlugin::build(App& app) {
    app.insert_resource(RenderServer{renderer, settings})
        .insert_resource(PipelineCache(renderer))
        .add_systems(Render, system(render_frame).named("render_frame"));
}

}  // namespace engine
