#include "engine/mesh.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

using namespace engine;

TEST(Mipmaps, EveryLevelDownToOnePixelAndColoursAveragedAsLight) {
    // A 5×3 image: columns alternate black and white, the last column white.
    Image image;
    image.width = 5;
    image.height = 3;
    image.generation = 7;
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 5; ++x) {
            std::uint8_t v = x % 2 == 1 || x == 4 ? 255 : 0;
            image.rgba.insert(image.rgba.end(), {v, v, v, static_cast<std::uint8_t>(x % 2 ? 255 : 0)});
        }
    image.generate_mipmaps(true);
    EXPECT_EQ(image.mips_generation, 7u);
    ASSERT_EQ(image.mips.size(), 2u);  // 2×1, then 1×1
    EXPECT_EQ(image.mips[0].size(), 2u * 1u * 4u);
    EXPECT_EQ(image.mips[1].size(), 4u);
    // Black beside white is half the light: sRGB 188, not the 128 of averaging the bytes;
    // alpha is no colour and averages as it is.
    EXPECT_EQ(image.mips[0][0], 188);
    EXPECT_EQ(image.mips[0][3], 128);

    image.generate_mipmaps(false);  // data (normals, roughness): the bytes themselves
    EXPECT_EQ(image.mips[0][0], 128);
}

// Every face winds counter-clockwise seen from the side its normals face (the front that
// back-face culling keeps).
TEST(Meshes, FacesWindTowardsTheirNormals) {
    struct Case {
        const char* name;
        Mesh mesh;
    };
    const Case cases[] = {{"rectangle", Mesh::rectangle(2, 1)},
                          {"curved rectangle", Mesh::curved_rectangle(3, 1, 1.5f, 8)},
                          {"sphere", Mesh::sphere(1.0f, 6, 8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh& m = c.mesh;
        std::size_t checked = 0;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                      d = m.positions[m.indices[t + 2]];
            glm::vec3 face = glm::cross(b - a, d - a);
            if (glm::length(face) < 1e-6f) continue;  // the sphere's poles
            glm::vec3 normal =
                m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            EXPECT_GT(glm::dot(face, normal), 0.0f) << "face " << t / 3;
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }
}

TEST(Tangents, AlongUAndTheBitangentTowardsTheImageTop) {
    // A quad facing +Z, its image upright (v = 0 at the top), then the same image mirrored.
    Mesh m = Mesh::rectangle(2, 2);
    m.generate_tangents();
    ASSERT_EQ(m.tangents.size(), m.positions.size());
    for (const glm::vec4& t : m.tangents) EXPECT_EQ(t, glm::vec4(1, 0, 0, 1));
    for (glm::vec2& uv : m.uvs) uv.x = 1.0f - uv.x;
    m.generate_tangents();
    for (const glm::vec4& t : m.tangents) EXPECT_EQ(t, glm::vec4(-1, 0, 0, -1));
    // The second set, turned a quarter: u runs down the quad.
    m.uvs1.clear();
    for (const glm::vec3& p : m.positions) m.uvs1.emplace_back(0.5f - p.y / 2.0f, 0.5f - p.x / 2.0f);
    m.generate_tangents(1);
    for (const glm::vec4& t : m.tangents) EXPECT_EQ(glm::vec3(t), glm::vec3(0, -1, 0));
}
