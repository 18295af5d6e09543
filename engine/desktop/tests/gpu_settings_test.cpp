#include "engine/gpu_settings.hpp"
#include "engine/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using namespace engine;

TEST(GpuSettings, BackendSetsReadTheirTextForms) {
    struct Case {
        const char* text;
        std::uint8_t bits;
    };
    const Case cases[] = {{"vulkan", Backends::Vulkan},
                          {"VULKAN | DX12", Backends::Vulkan | Backends::Dx12},
                          {" dx12 ", Backends::Dx12},
                          {"primary", Backends::Vulkan | Backends::Dx12 | Backends::Metal},
                          {"gl,metal", Backends::Gl | Backends::Metal}};
    for (const Case& c : cases) {
        auto b = parse_backends(c.text);
        ASSERT_TRUE(b) << c.text << ": " << b.error();
        EXPECT_EQ(b->bits, c.bits) << c.text;
        EXPECT_EQ(parse_backends(to_string(*b))->bits, c.bits) << "round trip of " << c.text;
    }
    for (const char* bad : {"", "vulkan|", "directx", "vulkan | wgpu"})
        EXPECT_FALSE(parse_backends(bad)) << bad;
}

TEST(GpuSettings, PowerPreferenceAndCompilerTextForms) {
    for (PowerPreference p :
         {PowerPreference::None, PowerPreference::LowPower, PowerPreference::HighPerformance})
        EXPECT_EQ(parse_power_preference(to_string(p)).value(), p);
    EXPECT_EQ(parse_power_preference("high-performance").value(), PowerPreference::HighPerformance);
    EXPECT_FALSE(parse_power_preference("fast"));

    EXPECT_EQ(parse_dx12_compiler("fxc").value(), Dx12Compiler{});
    auto dxc = parse_dx12_compiler("dxc:C:\\dxc\\dxcompiler.dll");
    ASSERT_TRUE(dxc);
    EXPECT_EQ(dxc->kind, Dx12Compiler::Kind::DynamicDxc);
    EXPECT_EQ(dxc->dll_path, "C:\\dxc\\dxcompiler.dll");
    EXPECT_FALSE(parse_dx12_compiler("dxc:"));
    EXPECT_FALSE(parse_dx12_compiler("fxc:x"));
    EXPECT_FALSE(parse_dx12_compiler("glslang"));
}

TEST(GpuSettings, Dx12WhereItDoesNotExistRunsOnVulkanAndSaysSo) {
    RenderSettings settings;
    settings.backends = Backends::only(Backends::Dx12);
    auto choice = choose_backend(settings.backends, false);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->api, GpuApi::Vulkan);
    EXPECT_TRUE(choice->dx12_mapped_to_vulkan);
    auto lines = render_settings_lines(settings, *choice);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Backends: DX12 (DX12 is not available on this platform: using VULKAN)");
    EXPECT_EQ(lines[1], "GPU Power Preference: HighPerformance");
    EXPECT_EQ(lines[2], "DXCompiler: Fxc");

    EXPECT_EQ(choose_backend(Backends::only(Backends::Dx12), true)->api, GpuApi::Dx12);
    auto vulkan = choose_backend(Backends{}, false);
    EXPECT_FALSE(vulkan->dx12_mapped_to_vulkan);
    EXPECT_EQ(render_settings_lines(RenderSettings{}, *vulkan)[0], "Backends: VULKAN | DX12 | METAL");
    EXPECT_FALSE(choose_backend(Backends::only(Backends::Metal), false));
}

TEST(Meshes, CurvedScreenKeepsItsWidthAlongTheArcAndFacesItsCentre) {
    Mesh m = Mesh::curved_rectangle(2.0f, 1.0f, 2.0f, 16);
    ASSERT_EQ(m.positions.size(), 34u);
    ASSERT_EQ(m.indices.size(), 16u * 6u);
    for (std::uint32_t i : m.indices) EXPECT_LT(i, m.positions.size());
    // The middle column is at the origin, both ends are bent towards +Z.
    EXPECT_NEAR(m.positions[8].x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.positions[8].z, 0.0f, 1e-6f);
    EXPECT_GT(m.positions[0].z, 0.2f);
    EXPECT_NEAR(std::abs(m.positions[0].x), 2.0f * std::sin(0.5f), 1e-5f);
    // Every normal points at the axis (0, y, radius).
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        glm::vec3 to_axis = glm::normalize(glm::vec3(0.0f, m.positions[i].y, 2.0f) - m.positions[i]);
        EXPECT_NEAR(glm::dot(to_axis, m.normals[i]), 1.0f, 1e-5f);
    }
}

}  // namespace
