// Whether a frame would show anything the last frame drawn did not. Every input of the frame's
// draws but the camera's pose is written down in bytes and compared with the last drawn frame's:
// the meshes with their places and materials, the images' generations, the lights, the camera's
// projection and clear colour, the window's size, the pipelines ready and the UI's draw data
// (menus, popups and texts). The pose counts as still within a tenth of a pixel. Anything the
// bytes cannot see (the window exposed or resized, rows that waited for a free slot, a
// screenshot) asks for the next frame outright.
#include "vulkan_impl.hpp"

#include "engine/mesh.hpp"
#include "engine/transform.hpp"

#include <glm/gtc/quaternion.hpp>

#include <type_traits>

namespace engine {

using namespace detail;

namespace {

// Appends values' bytes; only types without padding are given to it.
struct Signer {
    std::vector<std::byte>& out;

    template <class T>
    void operator()(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&value, sizeof value);
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::byte*>(data);
        out.insert(out.end(), p, p + size);
    }
};

// The angle between two rotations, from the vector part of the one between them (exact for
// the tiny angles that matter here, where acos of their dot product is not).
double angle_between(glm::quat a, glm::quat b) {
    const glm::dquat d = glm::conjugate(glm::dquat(a)) * glm::dquat(b);
    return 2.0 * std::atan2(glm::length(glm::dvec3(d.x, d.y, d.z)), std::abs(d.w));
}

}  // namespace

void VulkanRenderer::Impl::sign(World& world, const CameraView& camera, const ImDrawData* ui_data) {
    signature.clear();
    Signer put{signature};
    put(extent.width);
    put(extent.height);
    put(waiting.load());
    put(fonts_uploaded);
    put(camera.projection);
    put(camera.clear);

    const auto* image_store = world.get_resource<Assets<Image>>();
    const auto* mesh_store = world.get_resource<Assets<Mesh>>();
    auto image = [&](Handle<Image> h) {
        put(h.id);
        const Image* i = image_store ? image_store->get(h) : nullptr;
        put(i != nullptr);
        if (!i) return;
        put(image_store->revision(h));
        put(i->generation);
        put(i->mips_generation);
        put(i->width);
        put(i->height);
        put(i->fit_to_view);
    };
    auto material_texture = [&](const MaterialTexture& t) {
        image(t.image);
        put(t.sampler.wrap_u);
        put(t.sampler.wrap_v);
        put(t.sampler.mag);
        put(t.sampler.min);
        put(t.sampler.mipmap.has_value());
        put(t.sampler.mipmap.value_or(ImageSampler::Filter::Nearest));
        put(t.texcoord);
    };
    for (auto [m3, global, unlit, lit_material, outline] :
         Query<const Mesh3d&, const GlobalTransform&, const UnlitTexturedMaterial*, const LitMaterial*,
               const engine::Outline*>(world)) {
        put(m3.mesh.id);
        put(mesh_store && mesh_store->get(m3.mesh));
        put(mesh_store ? mesh_store->revision(m3.mesh) : 0);
        put(global.matrix);
        put(unlit != nullptr);
        if (unlit) {
            image(unlit->texture);
            put(unlit->tint);
        }
        put(lit_material != nullptr);
        if (lit_material) {
            const LitMaterial& m = *lit_material;
            put(m.base_color);
            put(m.metallic);
            put(m.roughness);
            put(m.normal_scale);
            put(m.occlusion_strength);
            put(m.emissive);
            put(m.alpha_mode);
            put(m.alpha_cutoff);
            put(m.double_sided);
            for (const MaterialTexture* t : m.textures()) material_texture(*t);
        }
        put(outline != nullptr);
        if (outline) {
            put(outline->color);
            put(outline->width);
            put(outline->visible);
        }
    }
    for (const DirectionalLight& l : Query<const DirectionalLight&>(world)) {
        put(l.direction);
        put(l.color);
    }
    const AmbientLight* ambient = world.get_resource<AmbientLight>();
    put(ambient != nullptr);
    if (ambient) {
        put(ambient->sky);
        put(ambient->ground);
    }

    put(ui_data != nullptr);
    if (!ui_data) return;
    put(ui_data->DisplayPos);
    put(ui_data->DisplaySize);
    put(ui_data->FramebufferScale);
    put(ui_data->CmdListsCount);
    for (int i = 0; i < ui_data->CmdListsCount; ++i) {
        const ImDrawList& list = *ui_data->CmdLists[i];
        put(list.VtxBuffer.Size);
        for (const ImDrawVert& v : list.VtxBuffer) {
            put(v.pos);
            put(v.uv);
            put(v.col);
        }
        put(list.IdxBuffer.Size);
        put.bytes(list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.size_in_bytes()));
        for (const ImDrawCmd& c : list.CmdBuffer) {
            put(c.ClipRect);
            put(c.TextureId);
            put(c.VtxOffset);
            put(c.IdxOffset);
            put(c.ElemCount);
            put(c.UserCallback);
            put(c.UserCallbackData);
        }
    }
}

// True when the frame would show something the last one drawn did not.
bool VulkanRenderer::Impl::must_draw(World& world, const CameraView& camera, const ImDrawData* ui_data) {
    sign(world, camera, ui_data);
    const bool still = drawn_pose && angle_between(drawn_pose->rotation, camera.rotation) <= kStillAngle &&
                       glm::distance(drawn_pose->position, camera.position) <= kStillDistance;
    return redraw || screenshot_requested || !still || signature != drawn_signature;
}

// The frame just drawn, as the next ones are compared with it.
void VulkanRenderer::Impl::note_drawn(const CameraView& camera) {
    std::swap(signature, drawn_signature);
    drawn_pose = Pose{camera.rotation, camera.position};
}

// Nothing is drawn or presented: the window keeps showing the last frame.
void VulkanRenderer::Impl::skip_frame() {
    rows_written = 0;
    ++skipped;
    trace_skipped();
}

// Whatever happened to the window (exposed after being covered, shown, moved, resized) may have
// cost it its pixels.
void VulkanRenderer::Impl::note_window_events() {
    if (windows->take_window_event(window_id)) redraw = true;
}

}  // namespace engine
