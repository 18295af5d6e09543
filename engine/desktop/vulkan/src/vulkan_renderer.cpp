// The renderer's face: its creation and what it tells. Its insides, one job to a file, are
// vulkan_impl.hpp's.
#include "vulkan_impl.hpp"

#include <chrono>
#include <thread>
#include <utility>

namespace engine {

using namespace detail;

VulkanRenderer::VulkanRenderer() : impl_(std::make_unique<Impl>()) {}
VulkanRenderer::~VulkanRenderer() = default;

base::Result<std::shared_ptr<VulkanRenderer>, std::string> VulkanRenderer::create(
    std::shared_ptr<NativeWindows> windows, VulkanOptions options) {
    if (!windows) return base::make_unexpected(std::string("the Vulkan renderer needs windows to draw into"));
    if (auto loaded = vk::load(); !loaded) return base::make_unexpected(loaded.error());
    std::shared_ptr<VulkanRenderer> r(new VulkanRenderer());
    r->impl_->windows = std::move(windows);
    r->impl_->options = std::move(options);
    if (auto ok = r->impl_->init(); !ok) return base::make_unexpected(ok.error());
    return r;
}

void VulkanRenderer::render(World& world) {
    impl_->render(world);
}
std::size_t VulkanRenderer::pipelines_waiting() const {
    return impl_->waiting.load();
}
void VulkanRenderer::wait_for_pipelines() const {
    while (impl_->waiting.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
std::string VulkanRenderer::device_name() const {
    return impl_->device_name;
}
std::uint64_t VulkanRenderer::frames_presented() const {
    return impl_->presented;
}
std::uint64_t VulkanRenderer::frames_skipped() const {
    return impl_->skipped;
}
std::uint64_t VulkanRenderer::frames_clearing_depth() const {
    return impl_->depth_clears;
}
std::size_t VulkanRenderer::objects_awaiting_release() const {
    return impl_->graveyard.size() + impl_->lit.buried();
}
void VulkanRenderer::redraw() {
    impl_->redraw = true;
}
std::uint32_t VulkanRenderer::swapchain_builds() const {
    return impl_->builds;
}
glm::uvec2 VulkanRenderer::swapchain_extent() const {
    return {impl_->extent.width, impl_->extent.height};
}
void VulkanRenderer::request_screenshot() {
    impl_->screenshot_requested = true;
}
std::optional<Screenshot> VulkanRenderer::take_screenshot() {
    return std::exchange(impl_->screenshot, std::nullopt);
}
std::optional<glm::uvec2> VulkanRenderer::texture_size(Handle<Image> image) const {
    if (auto it = impl_->streams.find(image.id); it != impl_->streams.end() && it->second.shown >= 0) {
        const GpuTexture& t = it->second.slot[static_cast<std::size_t>(it->second.shown)].texture;
        return glm::uvec2{t.width, t.height};
    }
    if (auto it = impl_->textures.find(image.id);
        it != impl_->textures.end() && impl_->current(it->second).image)
        return glm::uvec2{impl_->current(it->second).width, impl_->current(it->second).height};
    return std::nullopt;
}
std::size_t VulkanRenderer::texture_rows_written() const {
    return impl_->rows_written;
}
void VulkanRenderer::attach_ui(UiContext ui) {
    impl_->attach_ui(std::move(ui));
}
UiFonts VulkanRenderer::ui_fonts() const {
    return {impl_->options.font_path, impl_->options.ui_font_size};
}
glm::vec2 VulkanRenderer::measure_text(const std::string& text, float size) const {
    if (!impl_->ui) return estimate_text_size(Text{text, size});
    return impl_->ui->measure_text(text, size);
}

}  // namespace engine
