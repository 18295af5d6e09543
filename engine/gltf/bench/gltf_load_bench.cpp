// An environment like a scanned helmet: one mesh whose material has five 2048×2048 JPEG
// textures (base colour, metallic-roughness, normal, occlusion, emission) in one GLB, loaded by
// the asset server in the background. Timed from the load's start to the frame in which the
// meshes and every texture are in the world's stores; "meshes_ms" is when the meshes came,
// "cpu_ms" the processor time all threads spent on it.
#include "engine/gltf.hpp"

#include "engine/testing/gltf_fixture.hpp"

#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {
using namespace engine;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 2048;

// A photo-like picture: smooth shading with fine grain, so the JPEG is of a usual size.
std::string jpeg(unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(-12, 12);
    std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c) {
                int base = ((x * (c + 1) + y * (3 - c)) / 16 + static_cast<int>(seed) * 40) % 256;
                rgb[(std::size_t{static_cast<unsigned>(y)} * kSide + static_cast<unsigned>(x)) * 3 +
                    static_cast<unsigned>(c)] =
                    static_cast<std::uint8_t>(std::clamp(base + grain(random), 0, 255));
            }
    std::string out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        },
        &out, kSide, kSide, 3, rgb.data(), 90);
    return out;
}

// The model, written once into a folder of its own, removed at exit.
struct TempModel {
    std::filesystem::path file;
    ~TempModel() { std::filesystem::remove_all(file.parent_path()); }
};

std::filesystem::path helmet() {
    static const TempModel model{[] {
        test::Fixture f;
        int pos = f.vec3({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
        int nrm = f.vec3({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
        int uv = f.vec2({0, 1, 1, 1, 1, 0, 0, 0});
        int idx = f.u16({0, 1, 2, 0, 2, 3});
        for (unsigned i = 0; i < 5; ++i) f.texture(f.image(jpeg(i), "image/jpeg"));
        std::string glb = f.glb(fmt::format(
            R"("scenes":[{{"nodes":[0]}}],"nodes":[{{"mesh":0}}],)"
            R"("meshes":[{{"primitives":[{{"attributes":{{"POSITION":{},"NORMAL":{},"TEXCOORD_0":{}}},"indices":{},"material":0}}]}}],)"
            R"("materials":[{{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":0}},"metallicRoughnessTexture":{{"index":1}}}},)"
            R"("normalTexture":{{"index":2}},"occlusionTexture":{{"index":3}},"emissiveTexture":{{"index":4}},"emissiveFactor":[1,1,1]}}])",
            pos, nrm, uv, idx));
        auto dir = std::filesystem::temp_directory_path() / fmt::format("nv-gltf-bench-{}", ::getpid());
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "helmet.glb", std::ios::binary) << glb;
        return dir / "helmet.glb";
    }()};
    return model.file;
}

// The meshes are in the world, and every texture their materials name.
bool meshes_in(World& world) {
    return Query<const LitMaterial&, With<Mesh3d>>(world).count() > 0;
}
bool textures_in(World& world) {
    const auto* images = world.get_resource<Assets<Image>>();
    for (const LitMaterial& m : Query<const LitMaterial&, With<Mesh3d>>(world))
        for (const MaterialTexture* t : m.textures())
            if (t->is_valid() && !(images && images->contains(t->image))) return false;
    return true;
}

void BM_LoadFiveJpegTextures(benchmark::State& state) {
    const std::string path = helmet().string();
    double meshes_ms = 0, cpu_ms = 0;
    for (auto _ : state) {
        App app;
        app.add_plugins(AssetPlugin{AssetSettings{helmet().parent_path(), UnapprovedPathMode::Allow}},
                        TransformPlugin{}, GltfPlugin{});
        const auto start = Clock::now();
        const std::clock_t cpu = std::clock();  // the process's, all threads
        app.world().spawn(SceneRoot{app.world().resource<AssetServer>().load<Scene>(path)}, Transform{});
        bool meshes = false;
        for (;;) {
            app.update();
            if (!meshes && meshes_in(app.world())) {
                meshes = true;
                meshes_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
            if (meshes && textures_in(app.world())) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        cpu_ms += 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    }
    state.counters["meshes_ms"] = meshes_ms / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadFiveJpegTextures)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
