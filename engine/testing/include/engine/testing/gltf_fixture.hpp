#pragma once
// Small glTF files written by the tests themselves.
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace engine::test {

inline std::string base64(std::string_view data) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[i]));
    };
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t n = byte(i) << 16;
        if (i + 1 < data.size()) n |= byte(i + 1) << 8;
        if (i + 2 < data.size()) n |= byte(i + 2);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < data.size() ? table[(n >> 6) & 63] : '=';
        out += i + 2 < data.size() ? table[n & 63] : '=';
    }
    return out;
}

inline std::string unbase64(std::string_view in) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : in) {
        const char* p = std::strchr(table, c);
        if (c == '=' || !p) break;
        v = (v << 6) | static_cast<unsigned>(p - table);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xff);
        }
    }
    return out;
}

// Builds one buffer with its views and accessors, and the images (PNG bytes in the buffer),
// samplers and textures; meshes, nodes, materials and the rest come as JSON.
struct Fixture {
    std::string bin;
    std::vector<std::string> views, accessors, images, samplers, textures;

    int view(const std::string& bytes) {
        while (bin.size() % 4) bin += '\0';
        views.push_back(
            fmt::format(R"({{"buffer":0,"byteOffset":{},"byteLength":{}}})", bin.size(), bytes.size()));
        bin += bytes;
        return static_cast<int>(views.size() - 1);
    }
    // `extra`: more members of the accessor ("normalized":true, say), each with a leading comma.
    template <class T>
    int accessor(const std::vector<T>& values, int component_type, const char* type, std::size_t count,
                 const std::string& extra = "") {
        std::string bytes(values.size() * sizeof(T), '\0');
        std::memcpy(bytes.data(), values.data(), bytes.size());
        int v = view(bytes);
        accessors.push_back(fmt::format(R"({{"bufferView":{},"componentType":{},"type":"{}","count":{}{}}})",
                                        v, component_type, type, count, extra));
        return static_cast<int>(accessors.size() - 1);
    }
    int vec4(const std::vector<float>& v) { return accessor(v, 5126, "VEC4", v.size() / 4); }
    int vec3(const std::vector<float>& v) { return accessor(v, 5126, "VEC3", v.size() / 3); }
    int vec2(const std::vector<float>& v) { return accessor(v, 5126, "VEC2", v.size() / 2); }
    int u16(const std::vector<std::uint16_t>& v) { return accessor(v, 5123, "SCALAR", v.size()); }
    // An image from the buffer (any bytes: the loader decides whether they are one).
    int image(const std::string& bytes, const char* mime = "image/png") {
        int v = view(bytes);
        images.push_back(fmt::format(R"({{"bufferView":{},"mimeType":"{}"}})", v, mime));
        return static_cast<int>(images.size() - 1);
    }
    // A texture of `image`; `sampler`: the sampler's JSON members, or none for no sampler.
    int texture(int image_index, const std::string& sampler = "") {
        std::string s;
        if (!sampler.empty()) {
            samplers.push_back("{" + sampler + "}");
            s = fmt::format(R"(,"sampler":{})", samplers.size() - 1);
        }
        textures.push_back(fmt::format(R"({{"source":{}{}}})", image_index, s));
        return static_cast<int>(textures.size() - 1);
    }

    static std::string join(const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
        return out;
    }
    // `rest`: the other top-level members (scenes, nodes, meshes, …), without braces.
    std::string json(const std::string& rest, bool embed_buffer = true) const {
        std::string buffer =
            embed_buffer
                ? fmt::format(R"({{"byteLength":{},"uri":"data:application/octet-stream;base64,{}"}})",
                              bin.size(), base64(bin))
                : fmt::format(R"({{"byteLength":{}}})", bin.size());
        std::string optional;
        for (auto [name, list] : {std::pair{"images", &images}, std::pair{"samplers", &samplers},
                                  std::pair{"textures", &textures}})
            if (!list->empty()) optional += fmt::format(R"("{}":[{}],)", name, join(*list));
        return fmt::format(
            R"({{"asset":{{"version":"2.0"}},"buffers":[{}],"bufferViews":[{}],"accessors":[{}],{}{}}})",
            buffer, join(views), join(accessors), optional, rest);
    }
    std::string glb(const std::string& rest) const {
        std::string j = json(rest, false);
        while (j.size() % 4) j += ' ';
        std::string b = bin;
        while (b.size() % 4) b += '\0';
        auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
        std::string out = "glTF" + u32(2) + u32(static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + b.size()));
        out += u32(static_cast<std::uint32_t>(j.size())) + "JSON" + j;
        out += u32(static_cast<std::uint32_t>(b.size())) + std::string("BIN\0", 4) + b;
        return out;
    }
};

// A 2×2 square facing +Z in node "Floor" (at 1, 2, 3, turned 90° about Y), with a child "Lamp";
// a green rough dielectric.
inline std::string square_gltf(const std::string& accessor_count = "4") {
    const float positions[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    std::string bytes(sizeof positions + sizeof indices, '\0');
    std::memcpy(bytes.data(), positions, sizeof positions);
    std::memcpy(bytes.data() + sizeof positions, indices, sizeof indices);
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
      "nodes":[{"name":"Floor","mesh":0,"translation":[1,2,3],"rotation":[0,0.7071068,0,0.7071068],"children":[1]},
               {"name":"Lamp","translation":[0,1,0]}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1,"material":0}]}],
      "materials":[{"pbrMetallicRoughness":{"baseColorFactor":[0.2,0.8,0.2,1.0],"metallicFactor":0}}],
      "buffers":[{"byteLength":60,"uri":"data:application/octet-stream;base64,)" +
           base64(bytes) + R"("}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48},{"buffer":0,"byteOffset":48,"byteLength":12}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":)" +
           accessor_count + R"(,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},
                   {"bufferView":1,"componentType":5123,"count":6,"type":"SCALAR"}]})";
}

}  // namespace engine::test
