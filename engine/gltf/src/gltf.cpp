#include "engine/gltf.hpp"

#include <tiny_gltf.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>

namespace engine {

namespace {

using base::make_unexpected;
template <class T>
using Res = base::Result<T, std::string>;

// A checked window on an accessor's elements.
struct View {
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    int component_type = 0;
    int components = 0;
    bool normalized = false;
};

Res<View> accessor_view(const tinygltf::Model& model, int index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
        return make_unexpected(fmt::format("{}: accessor {} does not exist", what, index));
    const auto& acc = model.accessors[static_cast<std::size_t>(index)];
    if (acc.sparse.isSparse) return make_unexpected(fmt::format("{}: sparse accessors are not supported", what));
    if (acc.bufferView < 0 || static_cast<std::size_t>(acc.bufferView) >= model.bufferViews.size())
        return make_unexpected(fmt::format("{}: accessor {} has no buffer view", what, index));
    const auto& bv = model.bufferViews[static_cast<std::size_t>(acc.bufferView)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= model.buffers.size())
        return make_unexpected(fmt::format("{}: buffer view {} has no buffer", what, acc.bufferView));
    const auto& buffer = model.buffers[static_cast<std::size_t>(bv.buffer)].data;
    int comp_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(acc.componentType));
    int comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(acc.type));
    if (comp_size <= 0 || comps <= 0) return make_unexpected(fmt::format("{}: accessor {} has an unknown type", what, index));
    std::size_t elem = static_cast<std::size_t>(comp_size) * static_cast<std::size_t>(comps);
    std::size_t stride = bv.byteStride != 0 ? bv.byteStride : elem;
    if (stride < elem) return make_unexpected(fmt::format("{}: buffer view {} has a stride below its element", what, acc.bufferView));
    if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset)
        return make_unexpected(fmt::format("{}: buffer view {} lies outside its buffer", what, acc.bufferView));
    if (acc.count > 0) {
        // Overflow-safe: offset + stride × (count − 1) + elem ≤ view length.
        std::size_t room = bv.byteLength;
        if (acc.byteOffset > room || elem > room - acc.byteOffset ||
            (acc.count - 1) > (room - acc.byteOffset - elem) / stride)
            return make_unexpected(fmt::format("{}: accessor {} reads past its buffer view", what, index));
    }
    View v;
    v.data = buffer.data() + bv.byteOffset + acc.byteOffset;
    v.stride = stride;
    v.count = acc.count;
    v.component_type = acc.componentType;
    v.components = comps;
    v.normalized = acc.normalized;
    return v;
}

template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Component `c` of element `i` as a float (normalized integers scaled to 0..1 or −1..1).
float component(const View& v, std::size_t i, int c) {
    const unsigned char* p = v.data + i * v.stride;
    auto at = [&](std::size_t size) { return p + static_cast<std::size_t>(c) * size; };
    switch (v.component_type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(at(4));
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
            float x = static_cast<float>(load<std::uint8_t>(at(1)));
            return v.normalized ? x / 255.0f : x;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            float x = static_cast<float>(load<std::uint16_t>(at(2)));
            return v.normalized ? x / 65535.0f : x;
        }
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            float x = static_cast<float>(load<std::int8_t>(at(1)));
            return v.normalized ? std::max(x / 127.0f, -1.0f) : x;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            float x = static_cast<float>(load<std::int16_t>(at(2)));
            return v.normalized ? std::max(x / 32767.0f, -1.0f) : x;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return static_cast<float>(load<std::uint32_t>(at(4)));
        default: return 0.0f;
    }
}

template <int N>
Res<std::vector<glm::vec<N, float>>> read_vectors(const tinygltf::Model& model, int index, const char* what) {
    auto v = accessor_view(model, index, what);
    if (!v) return make_unexpected(v.error());
    if (v->components != N) return make_unexpected(fmt::format("{}: expected {} components, found {}", what, N, v->components));
    std::vector<glm::vec<N, float>> out(v->count);
    for (std::size_t i = 0; i < v->count; ++i)
        for (int c = 0; c < N; ++c) out[i][c] = component(*v, i, c);
    return out;
}

Res<std::vector<std::uint32_t>> read_indices(const tinygltf::Model& model, int index) {
    auto v = accessor_view(model, index, "indices");
    if (!v) return make_unexpected(v.error());
    if (v->components != 1) return make_unexpected(std::string("indices: not scalars"));
    std::vector<std::uint32_t> out(v->count);
    for (std::size_t i = 0; i < v->count; ++i) {
        const unsigned char* p = v->data + i * v->stride;
        switch (v->component_type) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = load<std::uint8_t>(p); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: out[i] = load<std::uint16_t>(p); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: out[i] = load<std::uint32_t>(p); break;
            default: return make_unexpected(std::string("indices: not unsigned integers"));
        }
    }
    return out;
}

// Smooth normals from the faces, for primitives that come without.
void compute_normals(Mesh& m) {
    m.normals.assign(m.positions.size(), glm::vec3(0.0f));
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
        glm::vec3 n = glm::cross(b - a, c - a);  // area-weighted
        for (std::size_t k = 0; k < 3; ++k) m.normals[m.indices[t + k]] += n;
    }
    for (auto& n : m.normals) {
        float len = glm::length(n);
        n = len > 0.0f ? n / len : glm::vec3(0.0f, 0.0f, 1.0f);
    }
}

// Colours come as RGB or RGBA (floats or normalized integers); RGB ones are opaque.
Res<std::vector<glm::vec4>> read_colors(const tinygltf::Model& model, int index, const char* what) {
    auto v = accessor_view(model, index, what);
    if (!v) return make_unexpected(v.error());
    if (v->components != 3 && v->components != 4)
        return make_unexpected(fmt::format("{}: expected 3 or 4 components, found {}", what, v->components));
    std::vector<glm::vec4> out(v->count, glm::vec4(1.0f));
    for (std::size_t i = 0; i < v->count; ++i)
        for (int c = 0; c < v->components; ++c) out[i][c] = component(*v, i, c);
    return out;
}

// `tangents_for`: the UV set of the primitive's normal map, when it has one.
Res<Mesh> read_primitive(const tinygltf::Model& model, const tinygltf::Primitive& prim, std::optional<std::uint8_t> tangents_for) {
    auto attribute = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
    };
    int pos = attribute("POSITION");
    if (pos < 0) return make_unexpected(std::string("a primitive has no POSITION"));
    auto positions = read_vectors<3>(model, pos, "POSITION");
    if (!positions) return make_unexpected(positions.error());
    Mesh mesh;
    mesh.positions = std::move(*positions);
    std::size_t n = mesh.positions.size();
    if (n > std::numeric_limits<std::uint32_t>::max()) return make_unexpected(std::string("a primitive has too many vertices"));

    // The other attributes, where the file has them; each must match the positions in count.
    auto optional = [&](const char* name, auto& out, auto read) -> Res<void> {
        int i = attribute(name);
        if (i < 0) return {};
        auto values = read(model, i, name);
        if (!values) return make_unexpected(values.error());
        if (values->size() != n) return make_unexpected(fmt::format("{} and POSITION differ in count", name));
        out = std::move(*values);
        return {};
    };
    for (auto r : {optional("NORMAL", mesh.normals, read_vectors<3>), optional("TEXCOORD_0", mesh.uvs, read_vectors<2>),
                   optional("TEXCOORD_1", mesh.uvs1, read_vectors<2>), optional("TANGENT", mesh.tangents, read_vectors<4>),
                   optional("COLOR_0", mesh.colors, read_colors)})
        if (!r) return make_unexpected(r.error());
    if (mesh.uvs.empty()) mesh.uvs.assign(n, glm::vec2(0.0f));
    if (prim.indices >= 0) {
        auto indices = read_indices(model, prim.indices);
        if (!indices) return make_unexpected(indices.error());
        for (std::uint32_t i : *indices)
            if (i >= n) return make_unexpected(fmt::format("index {} beyond the {} vertices", i, n));
        mesh.indices = std::move(*indices);
    } else {
        mesh.indices.resize(n);
        for (std::size_t i = 0; i < n; ++i) mesh.indices[i] = static_cast<std::uint32_t>(i);
    }
    mesh.indices.resize(mesh.indices.size() - mesh.indices.size() % 3);
    if (mesh.normals.empty()) compute_normals(mesh);
    if (tangents_for && mesh.tangents.empty()) mesh.generate_tangents(*tangents_for == 1 && !mesh.uvs1.empty() ? 1 : 0);
    return mesh;
}

// The images tinygltf could not decode (their pixels stay empty; the load goes on).
struct Undecoded {
    std::vector<int> images;
};

bool decode_image(tinygltf::Image* image, int index, std::string* err, std::string* warn, int width, int height,
                  const unsigned char* bytes, int size, void* user) {
    std::string reason;
    if (tinygltf::LoadImageData(image, index, &reason, warn, width, height, bytes, size, nullptr)) return true;
    (void)err;
    image->image.clear();
    static_cast<Undecoded*>(user)->images.push_back(index);
    return true;
}

// An image as a person finds it in the file: its file name, else its name or type.
std::string image_label(const tinygltf::Image& src) {
    std::string label = !src.uri.empty() ? src.uri : !src.name.empty() ? src.name : src.mimeType;
    return label.substr(0, 64);
}

Res<Image> read_image(const tinygltf::Image& src, std::size_t index, bool undecoded) {
    if (undecoded) return make_unexpected(fmt::format("image {} ('{}') cannot be decoded", index, image_label(src)));
    if (src.image.empty() || src.width <= 0 || src.height <= 0)
        return make_unexpected(fmt::format("image {} ('{}') has no pixels", index, image_label(src)));
    std::size_t bytes = src.bits == 16 ? 2 : 1;
    if ((src.bits != 8 && src.bits != 16) || src.component < 1 || src.component > 4)
        return make_unexpected(fmt::format("image {} has an unsupported format", index));
    std::size_t w = static_cast<std::size_t>(src.width), h = static_cast<std::size_t>(src.height);
    std::size_t comps = static_cast<std::size_t>(src.component);
    if (src.image.size() < w * h * comps * bytes) return make_unexpected(fmt::format("image {} is short of pixels", index));
    Image image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.rgba.resize(w * h * 4);
    auto value = [&](std::size_t px, std::size_t c) -> std::uint8_t {
        std::size_t at = (px * comps + c) * bytes;
        return bytes == 2 ? static_cast<std::uint8_t>(load<std::uint16_t>(&src.image[at]) >> 8) : src.image[at];
    };
    for (std::size_t px = 0; px < w * h; ++px) {
        std::uint8_t* out = &image.rgba[px * 4];
        if (comps <= 2) {
            out[0] = out[1] = out[2] = value(px, 0);
            out[3] = comps == 2 ? value(px, 1) : 255;
        } else {
            for (std::size_t c = 0; c < 3; ++c) out[c] = value(px, c);
            out[3] = comps == 4 ? value(px, 3) : 255;
        }
    }
    image.generation = 1;
    return image;
}

Transform node_transform(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        GlobalTransform g;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) g.matrix[c][r] = static_cast<float>(node.matrix[static_cast<std::size_t>(c * 4 + r)]);
        return g.compute_transform();
    }
    Transform t;
    if (node.translation.size() == 3)
        t.translation = {static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                         static_cast<float>(node.translation[2])};
    if (node.rotation.size() == 4)  // glTF stores x, y, z, w
        t.rotation = glm::normalize(glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                              static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
    if (node.scale.size() == 3)
        t.scale = {static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]), static_cast<float>(node.scale[2])};
    return t;
}

std::optional<std::size_t> texture_image(const tinygltf::Model& model, int texture) {
    if (texture < 0 || static_cast<std::size_t>(texture) >= model.textures.size()) return std::nullopt;
    int source = model.textures[static_cast<std::size_t>(texture)].source;
    if (source < 0 || static_cast<std::size_t>(source) >= model.images.size()) return std::nullopt;
    return static_cast<std::size_t>(source);
}

// glTF's sampler (its GL enums); what it leaves out keeps the defaults: repeat, trilinear.
ImageSampler texture_sampler(const tinygltf::Model& model, int texture) {
    ImageSampler out;
    if (texture < 0 || static_cast<std::size_t>(texture) >= model.textures.size()) return out;
    int index = model.textures[static_cast<std::size_t>(texture)].sampler;
    if (index < 0 || static_cast<std::size_t>(index) >= model.samplers.size()) return out;
    const auto& s = model.samplers[static_cast<std::size_t>(index)];
    auto wrap = [](int mode) {
        switch (mode) {
            case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return ImageSampler::Wrap::ClampToEdge;
            case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return ImageSampler::Wrap::MirroredRepeat;
            default: return ImageSampler::Wrap::Repeat;
        }
    };
    using F = ImageSampler::Filter;
    out.wrap_u = wrap(s.wrapS);
    out.wrap_v = wrap(s.wrapT);
    if (s.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST) out.mag = F::Nearest;
    switch (s.minFilter) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST: out.min = F::Nearest, out.mipmap = std::nullopt; break;
        case TINYGLTF_TEXTURE_FILTER_LINEAR: out.min = F::Linear, out.mipmap = std::nullopt; break;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST: out.min = F::Nearest, out.mipmap = F::Nearest; break;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST: out.min = F::Linear, out.mipmap = F::Nearest; break;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR: out.min = F::Nearest, out.mipmap = F::Linear; break;
        default: break;  // LINEAR_MIPMAP_LINEAR, or none given
    }
    return out;
}

glm::vec4 vec4_or(const std::vector<double>& v, glm::vec4 fallback) {
    if (v.size() != 4) return fallback;
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
}

// What this loader reads beyond the core format (quantized attributes come as integers, which
// every attribute reader takes).
bool supported_extension(const std::string& name) { return name == "KHR_mesh_quantization"; }

Res<void> check_required_extensions(const tinygltf::Model& model) {
    std::vector<std::string> missing;
    for (const auto& name : model.extensionsRequired)
        if (!supported_extension(name)) missing.push_back(name);
    if (missing.empty()) return {};
    return make_unexpected(fmt::format("the file requires {} {}, which this loader does not read",
                                       missing.size() == 1 ? "the extension" : "the extensions", fmt::join(missing, ", ")));
}

GltfData::Material read_material(const tinygltf::Model& model, const tinygltf::Material& m) {
    GltfData::Material out;
    LitMaterial& mat = out.material;
    const auto& pbr = m.pbrMetallicRoughness;
    mat.base_color = vec4_or(pbr.baseColorFactor, glm::vec4(1.0f));
    mat.metallic = static_cast<float>(pbr.metallicFactor);
    mat.roughness = static_cast<float>(pbr.roughnessFactor);
    mat.normal_scale = static_cast<float>(m.normalTexture.scale);
    mat.occlusion_strength = static_cast<float>(m.occlusionTexture.strength);
    if (m.emissiveFactor.size() == 3)
        mat.emissive = {static_cast<float>(m.emissiveFactor[0]), static_cast<float>(m.emissiveFactor[1]),
                        static_cast<float>(m.emissiveFactor[2])};
    mat.double_sided = m.doubleSided;
    if (m.alphaMode == "MASK") mat.alpha_mode = LitMaterial::AlphaMode::Mask;
    if (m.alphaMode == "BLEND") mat.alpha_mode = LitMaterial::AlphaMode::Blend;
    mat.alpha_cutoff = static_cast<float>(m.alphaCutoff);
    const std::array<std::pair<int, int>, 5> refs = {{{pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord},
                                                      {pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord},
                                                      {m.normalTexture.index, m.normalTexture.texCoord},
                                                      {m.occlusionTexture.index, m.occlusionTexture.texCoord},
                                                      {m.emissiveTexture.index, m.emissiveTexture.texCoord}}};
    auto slots = mat.textures();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        auto [texture, texcoord] = refs[i];
        out.images[i] = texture_image(model, texture);
        slots[i]->sampler = texture_sampler(model, texture);
        if (texcoord > 1) base::log::debug("engine::gltf", "material '{}': TEXCOORD_{} is not read; the first set serves", m.name, texcoord);
        slots[i]->texcoord = texcoord == 1 ? 1 : 0;
    }
    return out;
}

Res<GltfData> convert(const tinygltf::Model& model, const Undecoded& undecoded) {
    GltfData data;
    // An image that cannot be had (a missing file, a format nobody here decodes) leaves its
    // materials untextured; the rest of the scene still loads.
    std::vector<std::optional<std::size_t>> image_slot(model.images.size());
    for (std::size_t i = 0; i < model.images.size(); ++i) {
        bool failed = std::find(undecoded.images.begin(), undecoded.images.end(), static_cast<int>(i)) != undecoded.images.end();
        auto image = read_image(model.images[i], i, failed);
        if (!image) {
            base::log::warn("engine::gltf", "{}; drawn without it", image.error());
            continue;
        }
        image_slot[i] = data.images.size();
        data.images.push_back(std::move(*image));
    }
    // Base colour and emissive images are colours (sRGB); the rest is data.
    std::vector<std::optional<bool>> image_srgb(data.images.size());
    for (const auto& m : model.materials) {
        GltfData::Material mat = read_material(model, m);
        for (std::size_t t = 0; t < mat.images.size(); ++t) {
            mat.images[t] = mat.images[t] ? image_slot[*mat.images[t]] : std::nullopt;
            if (mat.images[t]) {
                auto& srgb = image_srgb[*mat.images[t]];
                srgb = srgb.value_or(false) || t == 0 || t == 4;
            }
        }
        data.materials.push_back(mat);
    }
    for (std::size_t i = 0; i < data.images.size(); ++i)
        if (image_srgb[i]) data.images[i].generate_mipmaps(*image_srgb[i]);
    // Each glTF mesh becomes its triangle primitives; other modes are left out.
    std::vector<std::vector<GltfData::Primitive>> mesh_primitives;
    for (std::size_t mi = 0; mi < model.meshes.size(); ++mi) {
        std::vector<GltfData::Primitive> prims;
        for (const auto& prim : model.meshes[mi].primitives) {
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) {
                base::log::debug("engine::gltf", "mesh {}: primitive mode {} left out", mi, prim.mode);
                continue;
            }
            std::optional<std::uint8_t> tangents_for;
            if (prim.material >= 0 && static_cast<std::size_t>(prim.material) < data.materials.size()) {
                const auto& mat = data.materials[static_cast<std::size_t>(prim.material)];
                if (mat.images[2]) tangents_for = mat.material.normal.texcoord;
            }
            auto mesh = read_primitive(model, prim, tangents_for);
            if (!mesh) return make_unexpected(fmt::format("mesh {}: {}", mi, mesh.error()));
            GltfData::Primitive p;
            p.mesh = data.meshes.size();
            if (prim.material >= 0 && static_cast<std::size_t>(prim.material) < data.materials.size())
                p.material = static_cast<std::size_t>(prim.material);
            data.meshes.push_back(std::move(*mesh));
            prims.push_back(p);
        }
        mesh_primitives.push_back(std::move(prims));
    }
    for (std::size_t ni = 0; ni < model.nodes.size(); ++ni) {
        const auto& n = model.nodes[ni];
        GltfData::Node node;
        node.name = n.name;
        node.transform = node_transform(n);
        if (n.mesh >= 0 && static_cast<std::size_t>(n.mesh) < mesh_primitives.size())
            node.primitives = mesh_primitives[static_cast<std::size_t>(n.mesh)];
        for (int c : n.children) {
            if (c < 0 || static_cast<std::size_t>(c) >= model.nodes.size())
                return make_unexpected(fmt::format("node {} has a child {} that does not exist", ni, c));
            node.children.push_back(static_cast<std::size_t>(c));
        }
        data.nodes.push_back(std::move(node));
    }
    for (const auto& s : model.scenes) {
        GltfData::SceneNodes scene;
        scene.name = s.name;
        for (int r : s.nodes) {
            if (r < 0 || static_cast<std::size_t>(r) >= model.nodes.size())
                return make_unexpected(fmt::format("scene '{}' has a node {} that does not exist", s.name, r));
            scene.roots.push_back(static_cast<std::size_t>(r));
        }
        data.scenes.push_back(std::move(scene));
    }
    if (model.defaultScene >= 0 && static_cast<std::size_t>(model.defaultScene) < data.scenes.size())
        data.default_scene = static_cast<std::size_t>(model.defaultScene);
    return data;
}

// The handles of one load's parts, once they are in the world's stores.
struct Loaded {
    std::vector<Handle<Mesh>> meshes;
    std::vector<Handle<Image>> images;
    std::vector<Handle<StandardMaterial>> materials;
    Handle<StandardMaterial> default_material;
};

void add_to_world(World& world, GltfData& data, Loaded& loaded) {
    auto& images = world.init_resource<Assets<Image>>();
    for (auto& image : data.images) loaded.images.push_back(images.add(std::move(image)));
    auto image_handle = [&](std::optional<std::size_t> i) { return i ? loaded.images[*i] : Handle<Image>{}; };
    auto& materials = world.init_resource<Assets<StandardMaterial>>();
    for (const auto& m : data.materials) {
        StandardMaterial mat = m.material;
        auto slots = mat.textures();
        for (std::size_t t = 0; t < slots.size(); ++t) slots[t]->image = image_handle(m.images[t]);
        loaded.materials.push_back(materials.add(mat));
    }
    StandardMaterial fallback;  // glTF's default material: a rough white metal
    fallback.metallic = 1.0f;
    loaded.default_material = materials.add(fallback);
    auto& meshes = world.init_resource<Assets<Mesh>>();
    for (auto& mesh : data.meshes) loaded.meshes.push_back(meshes.add(std::move(mesh)));
    // The pixels and vertices now live in the stores; the tree is all a spawn needs.
    data.images.clear();
    data.meshes.clear();
}

void spawn_node(World& world, const GltfData& data, const Loaded& loaded, std::size_t index, Entity parent,
                std::vector<bool>& placed) {
    if (placed[index]) {
        base::log::warn("engine::gltf", "node {} is reached twice; placed once", index);
        return;
    }
    placed[index] = true;
    const auto& node = data.nodes[index];
    Entity e = world.spawn(node.transform, GlobalTransform{});
    if (!node.name.empty()) world.insert(e, Name{node.name});
    world.set_parent(e, parent);
    const auto& mats = world.resource<Assets<StandardMaterial>>();
    for (const auto& prim : node.primitives) {
        Handle<StandardMaterial> mat = prim.material ? loaded.materials[*prim.material] : loaded.default_material;
        Entity p = world.spawn(Transform{}, GlobalTransform{}, Mesh3d{loaded.meshes[prim.mesh]}, MeshMaterial3d{mat},
                               LitMaterial(mats.at(mat)));
        world.set_parent(p, e);
    }
    for (std::size_t child : node.children) spawn_node(world, data, loaded, child, e, placed);
}

}  // namespace

base::Result<GltfData, std::string> read_gltf_bytes(const std::vector<unsigned char>& bytes,
                                                    const std::filesystem::path& base_dir, bool binary) {
    if (bytes.size() > std::numeric_limits<unsigned int>::max()) return make_unexpected(std::string("the file is too large"));
    tinygltf::TinyGLTF reader;
    Undecoded undecoded;
    reader.SetImageLoader(decode_image, &undecoded);
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    try {
        ok = binary ? reader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                  static_cast<unsigned int>(bytes.size()), base_dir.string())
                    : reader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<unsigned int>(bytes.size()), base_dir.string());
    } catch (const std::exception& e) {
        return make_unexpected(std::string("not a glTF file: ") + e.what());
    }
    if (!warn.empty()) base::log::debug("engine::gltf", "{}", warn);
    // Read before what would fail without the extension, so the refusal names it.
    if (auto required = check_required_extensions(model); !required) return make_unexpected(required.error());
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        return make_unexpected(err.empty() ? std::string("not a glTF file") : err);
    }
    return convert(model, undecoded);
}

base::Result<GltfData, std::string> read_gltf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return make_unexpected("cannot open " + file.string());
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return make_unexpected("cannot read " + file.string());
    bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    return read_gltf_bytes(bytes, file.parent_path(), binary);
}

base::Result<Scene, std::string> gltf_scene(GltfData data, const std::string& label) {
    std::size_t index = data.default_scene;
    if (!label.empty()) {
        std::string digits = label.rfind("Scene", 0) == 0 ? label.substr(5) : std::string();
        if (digits.empty() || digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return make_unexpected(fmt::format("no part labelled '{}' (scenes are 'Scene<N>')", label));
        index = std::stoul(digits);
    }
    if (index >= data.scenes.size())
        return make_unexpected(data.scenes.empty() ? std::string("the file has no scenes")
                                                   : fmt::format("the file has {} scenes, not a scene {}", data.scenes.size(), index));
    struct State {
        GltfData data;
        Loaded loaded;
        std::size_t scene = 0;
    };
    auto state = std::make_shared<State>();
    state->data = std::move(data);
    state->scene = index;
    Scene scene;
    scene.on_loaded = [state](World& world) { add_to_world(world, state->data, state->loaded); };
    scene.spawn = [state](World& world, Entity root) {
        std::vector<bool> placed(state->data.nodes.size(), false);
        for (std::size_t r : state->data.scenes[state->scene].roots) spawn_node(world, state->data, state->loaded, r, root, placed);
    };
    return scene;
}

base::Result<Scene, std::string> load_gltf_scene(const std::filesystem::path& file, const AssetPath& path) {
    auto data = read_gltf(file);
    if (!data) return make_unexpected(data.error());
    return gltf_scene(std::move(*data), path.label);
}

void GltfPlugin::build(App& app) {
    World& world = app.world();
    world.init_resource<Assets<Mesh>>();
    world.init_resource<Assets<Image>>();
    world.init_resource<Assets<StandardMaterial>>();
    auto* server = world.get_resource<AssetServer>();
    if (!server) {
        base::log::error("engine::gltf", "GltfPlugin needs the AssetPlugin first; glTF files will not load");
        return;
    }
    server->register_loader<Scene>({"gltf", "glb"}, AssetServer::Loader<Scene>(load_gltf_scene));
}

}  // namespace engine
