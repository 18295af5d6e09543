#include "engine/gltf.hpp"

#include "base/path_inside.hpp"
#include "base/utf8_path.hpp"

#include "jpeg.hpp"

#include <stb/stb_image.h>
#include <tiny_gltf.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <span>
#include <type_traits>

namespace engine {

namespace {

using base::make_unexpected;
using gltf_images::decode_jpeg;
using gltf_images::kMaxImagePixels;
template <class T>
using Res = base::Result<T, std::string>;

template <class T>
T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// A checked window on an accessor's elements. Accessors that are not read in place (sparse ones,
// and those without a buffer view, which are zeros) are made into `made`.
struct View {
    const unsigned char* data = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
    int component_type = 0;
    int components = 0;
    bool normalized = false;
    std::shared_ptr<std::vector<unsigned char>> made;
};

// `length` bytes at `offset` of buffer view `index`, which must lie inside it and its buffer.
Res<const unsigned char*> view_bytes(const tinygltf::Model& model, int index, std::size_t offset,
                                     std::size_t length, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.bufferViews.size())
        return make_unexpected(fmt::format("{}: buffer view {} does not exist", what, index));
    const auto& bv = model.bufferViews[static_cast<std::size_t>(index)];
    if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= model.buffers.size())
        return make_unexpected(fmt::format("{}: buffer view {} has no buffer", what, index));
    const auto& buffer = model.buffers[static_cast<std::size_t>(bv.buffer)].data;
    if (bv.byteOffset > buffer.size() || bv.byteLength > buffer.size() - bv.byteOffset)
        return make_unexpected(fmt::format("{}: buffer view {} lies outside its buffer", what, index));
    if (offset > bv.byteLength || length > bv.byteLength - offset)
        return make_unexpected(fmt::format("{}: reads past buffer view {}", what, index));
    return buffer.data() + bv.byteOffset + offset;
}

// Above this an accessor that the file does not hold in its buffers is not made.
constexpr std::size_t kMaxMadeBytes = std::size_t{1} << 30;

// The sparse accessor's values written over its base elements in `made` (`elem` bytes each).
Res<void> apply_sparse(const tinygltf::Model& model, const tinygltf::Accessor& acc, std::size_t elem,
                       std::vector<unsigned char>& made, const char* what) {
    const auto& sparse = acc.sparse;
    if (sparse.count < 1 || static_cast<std::size_t>(sparse.count) > acc.count ||
        sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0)
        return make_unexpected(fmt::format("{}: a sparse accessor with {} values for {} elements", what,
                                           sparse.count, acc.count));
    const auto count = static_cast<std::size_t>(sparse.count);
    int index_size = 0;
    switch (sparse.indices.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: index_size = 1; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: index_size = 2; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: index_size = 4; break;
        default: return make_unexpected(fmt::format("{}: sparse indices are not unsigned integers", what));
    }
    auto indices =
        view_bytes(model, sparse.indices.bufferView, static_cast<std::size_t>(sparse.indices.byteOffset),
                   count * static_cast<std::size_t>(index_size), what);
    if (!indices) return make_unexpected(indices.error());
    auto values = view_bytes(model, sparse.values.bufferView,
                             static_cast<std::size_t>(sparse.values.byteOffset), count * elem, what);
    if (!values) return make_unexpected(values.error());
    for (std::size_t k = 0; k < count; ++k) {
        const unsigned char* p = *indices + k * static_cast<std::size_t>(index_size);
        std::size_t i = index_size == 1   ? load<std::uint8_t>(p)
                        : index_size == 2 ? load<std::uint16_t>(p)
                                          : load<std::uint32_t>(p);
        if (i >= acc.count)
            return make_unexpected(
                fmt::format("{}: sparse index {} beyond the {} elements", what, i, acc.count));
        std::memcpy(made.data() + i * elem, *values + k * elem, elem);
    }
    return {};
}

Res<View> accessor_view(const tinygltf::Model& model, int index, const char* what) {
    if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size())
        return make_unexpected(fmt::format("{}: accessor {} does not exist", what, index));
    const auto& acc = model.accessors[static_cast<std::size_t>(index)];
    int comp_size = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(acc.componentType));
    int comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(acc.type));
    if (comp_size <= 0 || comps <= 0)
        return make_unexpected(fmt::format("{}: accessor {} has an unknown type", what, index));
    View v;
    v.count = acc.count;
    v.component_type = acc.componentType;
    v.components = comps;
    v.normalized = acc.normalized;
    const std::size_t elem = static_cast<std::size_t>(comp_size) * static_cast<std::size_t>(comps);
    if (acc.bufferView >= 0) {
        if (static_cast<std::size_t>(acc.bufferView) >= model.bufferViews.size())
            return make_unexpected(fmt::format("{}: accessor {} has no buffer view", what, index));
        const auto& bv = model.bufferViews[static_cast<std::size_t>(acc.bufferView)];
        v.stride = bv.byteStride != 0 ? bv.byteStride : elem;
        if (v.stride < elem)
            return make_unexpected(
                fmt::format("{}: buffer view {} has a stride below its element", what, acc.bufferView));
        // Overflow-safe: offset + stride × (count − 1) + elem ≤ view length.
        const std::size_t room = bv.byteLength;
        const bool any = acc.count > 0;
        if (any && (acc.byteOffset > room || elem > room - acc.byteOffset ||
                    (acc.count - 1) > (room - acc.byteOffset - elem) / v.stride))
            return make_unexpected(fmt::format("{}: accessor {} reads past its buffer view", what, index));
        auto bytes = view_bytes(model, acc.bufferView, any ? acc.byteOffset : 0,
                                any ? v.stride * (acc.count - 1) + elem : 0, what);
        if (!bytes) return make_unexpected(bytes.error());
        v.data = *bytes;
        if (!acc.sparse.isSparse) return v;
    }
    // Made: the base elements (zeros without a buffer view), then the sparse values over them.
    if (acc.count > kMaxMadeBytes / elem)
        return make_unexpected(
            fmt::format("{}: accessor {} has {} elements and no data for them", what, index, acc.count));
    v.made = std::make_shared<std::vector<unsigned char>>(acc.count * elem);
    if (v.data)
        for (std::size_t i = 0; i < acc.count; ++i)
            std::memcpy(v.made->data() + i * elem, v.data + i * v.stride, elem);
    if (acc.sparse.isSparse)
        if (auto r = apply_sparse(model, acc, elem, *v.made, what); !r) return make_unexpected(r.error());
    v.data = v.made->data();
    v.stride = elem;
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
    if (v->components != N)
        return make_unexpected(fmt::format("{}: expected {} components, found {}", what, N, v->components));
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

// glTF's rule for primitives without normals: flat ones, each triangle with vertices of its own.
// Tangents the file gives belong to the normals it left out, so they go too.
void make_flat_normals(Mesh& m) {
    auto unshare = [&](auto& values) {
        if (values.empty()) return;
        std::remove_reference_t<decltype(values)> apart;
        apart.reserve(m.indices.size());
        for (std::uint32_t i : m.indices) apart.push_back(values[i]);
        values = std::move(apart);
    };
    unshare(m.positions);
    unshare(m.uvs);
    unshare(m.uvs1);
    unshare(m.colors);
    m.tangents.clear();
    m.normals.resize(m.positions.size());
    for (std::size_t t = 0; t + 2 < m.positions.size(); t += 3) {
        glm::vec3 n = glm::cross(m.positions[t + 1] - m.positions[t], m.positions[t + 2] - m.positions[t]);
        float len = glm::length(n);
        n = len > 0.0f ? n / len : glm::vec3(0.0f, 0.0f, 1.0f);
        for (std::size_t k = 0; k < 3; ++k) m.normals[t + k] = n;
    }
    std::iota(m.indices.begin(), m.indices.end(), 0u);
}

bool is_triangles(int mode) {
    return mode == TINYGLTF_MODE_TRIANGLES || mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
           mode == TINYGLTF_MODE_TRIANGLE_FAN || mode == -1;
}

// A primitive's vertices in the order of its mode as a list of triangles, each wound the way
// glTF gives for strips and fans (so their front faces stay in front).
std::vector<std::uint32_t> triangle_list(int mode, std::vector<std::uint32_t> v) {
    if (mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN) {
        v.resize(v.size() - v.size() % 3);
        return v;
    }
    std::vector<std::uint32_t> list;
    for (std::size_t i = 0; i + 2 < v.size(); ++i) {
        if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
            list.insert(list.end(), {v[i + 1], v[i + 2], v[0]});
        else if (i % 2 == 0)
            list.insert(list.end(), {v[i], v[i + 1], v[i + 2]});
        else
            list.insert(list.end(), {v[i], v[i + 2], v[i + 1]});
    }
    return list;
}

constexpr const char* kDraco = "KHR_draco_mesh_compression";

std::string draco_without_fallback(const std::string& what) {
    return fmt::format(
        "{} compressed with {}, which this loader does not read, and the file has no uncompressed "
        "data to draw instead",
        what, kDraco);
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
Res<Mesh> read_primitive(const tinygltf::Model& model, const tinygltf::Primitive& prim,
                         std::optional<std::uint8_t> tangents_for) {
    auto attribute = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it == prim.attributes.end() ? -1 : it->second;
    };
    int pos = attribute("POSITION");
    if (pos < 0) return make_unexpected(std::string("a primitive has no POSITION"));
    // A compressed primitive may come with its data uncompressed too; without, its accessors
    // have nothing to read.
    if (prim.extensions.contains(kDraco)) {
        auto holds_data = [&](int index) {
            if (index < 0 || static_cast<std::size_t>(index) >= model.accessors.size()) return true;
            const auto& acc = model.accessors[static_cast<std::size_t>(index)];
            return acc.bufferView >= 0 || acc.sparse.isSparse;
        };
        bool fallback = holds_data(prim.indices);
        for (const auto& [name, index] : prim.attributes) fallback = fallback && holds_data(index);
        if (!fallback) return make_unexpected(draco_without_fallback("a primitive is"));
    }
    auto positions = read_vectors<3>(model, pos, "POSITION");
    if (!positions) return make_unexpected(positions.error());
    Mesh mesh;
    mesh.positions = std::move(*positions);
    std::size_t n = mesh.positions.size();
    if (n > std::numeric_limits<std::uint32_t>::max())
        return make_unexpected(std::string("a primitive has too many vertices"));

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
    for (auto r :
         {optional("NORMAL", mesh.normals, read_vectors<3>),
          optional("TEXCOORD_0", mesh.uvs, read_vectors<2>),
          optional("TEXCOORD_1", mesh.uvs1, read_vectors<2>),
          optional("TANGENT", mesh.tangents, read_vectors<4>), optional("COLOR_0", mesh.colors, read_colors)})
        if (!r) return make_unexpected(r.error());
    std::vector<std::uint32_t> order;
    if (prim.indices >= 0) {
        auto indices = read_indices(model, prim.indices);
        if (!indices) return make_unexpected(indices.error());
        for (std::uint32_t i : *indices)
            if (i >= n) return make_unexpected(fmt::format("index {} beyond the {} vertices", i, n));
        order = std::move(*indices);
    } else {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
    }
    mesh.indices = triangle_list(prim.mode, std::move(order));
    if (mesh.normals.empty()) make_flat_normals(mesh);
    if (mesh.uvs.empty()) mesh.uvs.assign(mesh.positions.size(), glm::vec2(0.0f));
    if (tangents_for && mesh.tangents.empty())
        mesh.generate_tangents(*tangents_for == 1 && !mesh.uvs1.empty() ? 1 : 0);
    return mesh;
}

// What a model may read besides its own file: the files inside its folder, with links and ".."
// resolved (environments come from downloaded archives), and data: URIs, which the parser
// decodes itself. The parser also looks in the working directory: never allowed. Each URI
// refused is noted once.
struct Folder {
    std::filesystem::path root;  // resolved
    std::string prefix;          // the text the parser puts before each URI
    std::vector<std::string> refused;

    std::optional<std::filesystem::path> allowed(const std::string& joined) {
        if (joined.rfind(prefix, 0) != 0) return std::nullopt;  // the working directory's turn
        const std::string uri = joined.substr(prefix.size());
        if (uri.empty()) return std::nullopt;
        const std::filesystem::path relative = base::path_from_utf8(uri);
        if (!relative.is_absolute() && !relative.has_root_name() && !relative.has_root_directory() &&
            base::resolved_inside(root, root / relative))
            return root / relative;
        if (std::find(refused.begin(), refused.end(), uri) == refused.end()) refused.push_back(uri);
        return std::nullopt;
    }
    bool was_refused(const std::string& decoded_uri) const {
        return std::find(refused.begin(), refused.end(), decoded_uri) != refused.end();
    }
};

bool folder_has(const std::string& path, void* folder) {
    auto file = static_cast<Folder*>(folder)->allowed(path);
    std::error_code error;
    return file && std::filesystem::is_regular_file(*file, error);
}

std::string folder_path(const std::string& path, void*) {
    return path;
}  // no "~" or "$HOME" expanded

Res<std::vector<unsigned char>> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return make_unexpected("cannot open " + file.string());
    const std::streamoff size = in.tellg();
    if (size < 0) return make_unexpected("cannot read " + file.string());
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size))
        return make_unexpected("cannot read " + file.string());
    return bytes;
}

bool folder_read(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* folder) {
    auto file = static_cast<Folder*>(folder)->allowed(path);
    auto bytes = file ? read_file(*file) : make_unexpected(std::string("outside the model's folder"));
    if (!bytes) {
        *err = bytes.error();
        return false;
    }
    out->swap(*bytes);
    return true;
}

bool folder_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    *err = "a load writes nothing";
    return false;
}

// A URI's path as the parser decodes it before it looks for the file ("%2E" a dot, "+" a blank).
std::string decoded_uri(const std::string& uri) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            out += ' ';
        } else if (uri[i] == '%' && i + 2 < uri.size()) {
            out += static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// The images' bytes as the file holds them (PNG, JPEG, …), by index, or why there are none:
// decoded later, side by side, once the meshes are in the world.
struct ImageBytes {
    const tinygltf::Model* model = nullptr;  // being read; its buffers come before its images
    std::map<int, std::vector<unsigned char>> bytes;
    std::map<int, std::string> faults;
};

bool keep_image_bytes(tinygltf::Image* image, int index, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void* kept) {
    auto& images = *static_cast<ImageBytes*>(kept);
    // The parser hands over an image's buffer view as the file gives it, unchecked.
    if (image->bufferView >= 0 && !view_bytes(*images.model, image->bufferView, 0,
                                              static_cast<std::size_t>(std::max(size, 0)), "image")) {
        images.faults[index] = "lies outside its buffer";
        return true;
    }
    if (bytes && size > 0) images.bytes[index].assign(bytes, bytes + size);
    return true;
}

// An image as a person finds it in the file: its file name, else its name or type.
std::string image_label(const tinygltf::Image& src) {
    std::string label = !src.uri.empty() ? src.uri : !src.name.empty() ? src.name : src.mimeType;
    return label.substr(0, 64);
}

// The image's pixels as RGBA, whatever the file holds, with the mipmaps of its use.
Res<Image> decode_image(const GltfData::ImageSource& src) {
    auto fails = [&](const std::string& why) {
        return make_unexpected(fmt::format("image {} ('{}') {}", src.index, src.label, why));
    };
    if (src.bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return fails("is too large");
    Image image;
    std::string fault;
    if (decode_jpeg(src.bytes, image, fault)) {
        if (!fault.empty()) return fails(fault);
    } else {
        const int size = static_cast<int>(src.bytes.size());
        int w = 0, h = 0, channels = 0;
        if (!stbi_info_from_memory(src.bytes.data(), size, &w, &h, &channels) || w <= 0 || h <= 0)
            return fails("cannot be decoded");
        if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxImagePixels)
            return fails(fmt::format("is {}x{}, too large to unpack", w, h));
        std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
            stbi_load_from_memory(src.bytes.data(), size, &w, &h, &channels, 4), stbi_image_free);
        if (!pixels) return fails("cannot be decoded");
        image.width = static_cast<std::uint32_t>(w);
        image.height = static_cast<std::uint32_t>(h);
        image.rgba.assign(pixels.get(), pixels.get() + std::size_t{image.width} * image.height * 4);
    }
    image.generation = 1;
    image.generate_mipmaps(src.srgb);
    return image;
}

Transform node_transform(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        GlobalTransform g;
        std::size_t i = 0;  // column by column, as glTF stores it
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) g.matrix[c][r] = static_cast<float>(node.matrix[i++]);
        return g.compute_transform();
    }
    Transform t;
    if (node.translation.size() == 3)
        t.translation = {static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                         static_cast<float>(node.translation[2])};
    if (node.rotation.size() == 4)  // glTF stores x, y, z, w
        t.rotation = glm::normalize(
            glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                      static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
    if (node.scale.size() == 3)
        t.scale = {static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                   static_cast<float>(node.scale[2])};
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
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
            out.min = F::Nearest, out.mipmap = F::Nearest;
            break;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
            out.min = F::Linear, out.mipmap = F::Nearest;
            break;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
            out.min = F::Nearest, out.mipmap = F::Linear;
            break;
        default: break;  // LINEAR_MIPMAP_LINEAR, or none given
    }
    return out;
}

glm::vec4 vec4_or(const std::vector<double>& v, glm::vec4 fallback) {
    if (v.size() != 4) return fallback;
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
            static_cast<float>(v[3])};
}

// What this loader reads beyond the core format (quantized attributes come as integers, which
// every attribute reader takes).
bool supported_extension(const std::string& name) {
    return name == "KHR_mesh_quantization";
}

Res<void> check_required_extensions(const tinygltf::Model& model) {
    std::vector<std::string> missing;
    for (const auto& name : model.extensionsRequired)
        if (!supported_extension(name)) missing.push_back(name);
    if (missing.empty()) return {};
    return make_unexpected(fmt::format("the file requires {} {}, which this loader does not read",
                                       missing.size() == 1 ? "the extension" : "the extensions",
                                       fmt::join(missing, ", ")));
}

// What the file uses beyond what this loader reads, without requiring it: drawn without it, as
// glTF allows, and said once.
void log_unread_extensions(const tinygltf::Model& model) {
    std::vector<std::string> unread;
    for (const auto& name : model.extensionsUsed)
        if (!supported_extension(name) && std::find(unread.begin(), unread.end(), name) == unread.end())
            unread.push_back(name);
    if (unread.empty()) return;
    base::log::info("engine::gltf", "the file uses {} {}, which this loader does not read; drawn without {}",
                    unread.size() == 1 ? "the extension" : "the extensions", fmt::join(unread, ", "),
                    unread.size() == 1 ? "it" : "them");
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
    const std::array<std::pair<int, int>, 5> refs = {
        {{pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord},
         {pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord},
         {m.normalTexture.index, m.normalTexture.texCoord},
         {m.occlusionTexture.index, m.occlusionTexture.texCoord},
         {m.emissiveTexture.index, m.emissiveTexture.texCoord}}};
    auto slots = mat.textures();
    for (std::size_t i = 0; i < refs.size(); ++i) {
        auto [texture, texcoord] = refs[i];
        out.images[i] = texture_image(model, texture);
        slots[i]->sampler = texture_sampler(model, texture);
        if (texcoord > 1)
            base::log::debug("engine::gltf", "material '{}': TEXCOORD_{} is not read; the first set serves",
                             m.name, texcoord);
        slots[i]->texcoord = texcoord == 1 ? 1 : 0;
    }
    return out;
}

Res<GltfData> convert(const tinygltf::Model& model, ImageBytes& image_bytes, const Folder& folder) {
    GltfData data;
    for (const auto& m : model.materials) data.materials.push_back(read_material(model, m));
    // The images the materials use; base colour and emissive ones are colours (sRGB), the rest
    // data. One that cannot be had (a missing file, one outside the folder) leaves its materials
    // untextured; the rest of the scene still loads.
    std::vector<std::optional<bool>> srgb(model.images.size());
    for (const auto& mat : data.materials)
        for (std::size_t t = 0; t < mat.images.size(); ++t)
            if (mat.images[t])
                srgb[*mat.images[t]] = srgb[*mat.images[t]].value_or(false) || t == 0 || t == 4;
    std::vector<std::optional<std::size_t>> image_slot(model.images.size());
    for (std::size_t i = 0; i < model.images.size(); ++i) {
        if (!srgb[i]) continue;
        const auto& src = model.images[i];
        auto bytes = image_bytes.bytes.find(static_cast<int>(i));
        if (bytes == image_bytes.bytes.end()) {
            auto fault = image_bytes.faults.find(static_cast<int>(i));
            const bool outside = !src.uri.empty() && folder.was_refused(decoded_uri(src.uri));
            base::log::warn("engine::gltf", "image {} ('{}') {}; drawn without it", i, image_label(src),
                            fault != image_bytes.faults.end() ? fault->second
                            : outside ? "lies outside the model's folder (only files inside it are read)"
                                      : "has no pixels");
            continue;
        }
        image_slot[i] = data.images.size();
        data.images.push_back({i, image_label(src), std::move(bytes->second), *srgb[i]});
    }
    for (auto& mat : data.materials)
        for (auto& image : mat.images)
            if (image) image = image_slot[*image];
    // Each glTF mesh becomes its triangle primitives (lists, strips and fans); points and lines are
    // left out.
    std::vector<std::vector<GltfData::Primitive>> mesh_primitives;
    for (std::size_t mi = 0; mi < model.meshes.size(); ++mi) {
        std::vector<GltfData::Primitive> prims;
        std::size_t left_out = 0;
        for (const auto& prim : model.meshes[mi].primitives) {
            if (!is_triangles(prim.mode)) {
                ++left_out;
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
        if (left_out > 0) {
            const auto& name = model.meshes[mi].name;
            base::log::warn(
                "engine::gltf", "mesh {}{}: points and lines are not drawn; {} of its primitives left out",
                mi, name.empty() ? std::string() : fmt::format(" ('{}')", name.substr(0, 64)), left_out);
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
                return make_unexpected(
                    fmt::format("scene '{}' has a node {} that does not exist", s.name, r));
            scene.roots.push_back(static_cast<std::size_t>(r));
        }
        data.scenes.push_back(std::move(scene));
    }
    if (model.defaultScene >= 0 && static_cast<std::size_t>(model.defaultScene) < data.scenes.size())
        data.default_scene = static_cast<std::size_t>(model.defaultScene);
    return data;
}

// The handles of one load's parts, once they are in the world's stores. The images' handles are
// made first: the materials name them before the pixels come.
struct Loaded {
    std::vector<Handle<Mesh>> meshes;
    std::vector<Handle<Image>> images;
    std::vector<Handle<StandardMaterial>> materials;
    Handle<StandardMaterial> default_material;
};

void add_to_world(World& world, GltfData& data, Loaded& loaded) {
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
    // The vertices now live in their store; the tree is all a spawn needs.
    data.meshes.clear();
}

// An image that did not come: the scene's materials that name it, and the meshes drawing them,
// are drawn without it.
void drop_image(World& world, const Loaded& loaded, Handle<Image> image, const std::string& why) {
    base::log::warn("engine::gltf", "{}; drawn without it", why);
    auto drop = [&](LitMaterial& material) {
        for (MaterialTexture* t : material.textures())
            if (t->image == image) t->image = {};
    };
    if (auto* materials = world.get_resource<Assets<StandardMaterial>>())
        for (Handle<StandardMaterial> h : loaded.materials)
            if (auto* material = materials->get(h)) drop(*material);
    for (LitMaterial& material : Query<LitMaterial&>(world)) drop(material);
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
        Handle<StandardMaterial> mat =
            prim.material ? loaded.materials[*prim.material] : loaded.default_material;
        Entity p = world.spawn(Transform{}, GlobalTransform{}, Mesh3d{loaded.meshes[prim.mesh]},
                               MeshMaterial3d{mat}, LitMaterial(mats.at(mat)));
        world.set_parent(p, e);
    }
    for (std::size_t child : node.children) spawn_node(world, data, loaded, child, e, placed);
}

// glTF 1.0 keeps the parts of a file in objects keyed by name (2.0 in arrays), and some files
// give its version as a number.
bool gltf1_layout(const std::vector<unsigned char>& text) {
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!json.is_object()) return false;
    if (auto asset = json.find("asset"); asset != json.end() && asset->is_object())
        if (auto version = asset->find("version");
            version != asset->end() && version->is_number() && *version == 1)
            return true;
    for (const char* part : {"scenes", "nodes", "meshes", "accessors"})
        if (auto it = json.find(part); it != json.end() && it->is_object()) return true;
    return false;
}

}  // namespace

base::Result<GltfData, std::string> read_gltf_bytes(const std::vector<unsigned char>& bytes,
                                                    const std::filesystem::path& base_dir, bool binary) {
    if (bytes.size() > std::numeric_limits<unsigned int>::max())
        return make_unexpected(std::string("the file is too large"));
    if (binary && bytes.size() >= 8 && load<std::uint32_t>(bytes.data() + 4) == 1)
        return make_unexpected(
            std::string("the file is binary glTF 1.0, which this loader does not read (only glTF 2.0)"));
    Folder folder;
    std::error_code error;
    folder.root = std::filesystem::weakly_canonical(
        std::filesystem::absolute(base_dir.empty() ? "." : base_dir, error), error);
    // The folder as UTF-8, as the file's URIs are; the parser puts a '/' between it and a URI
    // unless it ends in one.
    const std::u8string root_text = folder.root.u8string();
    const std::string base_text(root_text.begin(), root_text.end());
    folder.prefix = base_text;
    if (folder.prefix.empty() || folder.prefix.back() != '/') folder.prefix += '/';
    tinygltf::TinyGLTF reader;
    reader.SetFsCallbacks({folder_has, folder_path, folder_read, folder_write, &folder});
    tinygltf::Model model;
    ImageBytes image_bytes{&model, {}, {}};
    reader.SetImageLoader(keep_image_bytes, &image_bytes);
    std::string err, warn;
    bool ok = false;
    try {
        ok = binary ? reader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(),
                                                  static_cast<unsigned int>(bytes.size()), base_text)
                    : reader.LoadASCIIFromString(&model, &err, &warn,
                                                 reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<unsigned int>(bytes.size()), base_text);
    } catch (const std::exception& e) {
        return make_unexpected(std::string("not a glTF file: ") + e.what());
    }
    if (!warn.empty()) base::log::debug("engine::gltf", "{}", warn);
    // Earlier versions lay the file out otherwise: nothing in it reads as glTF 2.0.
    std::string earlier = model.asset.version.rfind('1', 0) == 0 ? model.asset.version.substr(0, 16) : "";
    if (earlier.empty() && (!ok || model.scenes.empty()) && !binary && gltf1_layout(bytes)) earlier = "1.0";
    if (!earlier.empty())
        return make_unexpected(
            fmt::format("the file is glTF {}, which this loader does not read (only glTF 2.0)", earlier));
    // Read before what would fail without the extension, so the refusal names it.
    if (auto required = check_required_extensions(model); !required) return make_unexpected(required.error());
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
        // Compressed meshes without their data uncompressed leave accessors with nothing behind.
        const auto& used = model.extensionsUsed;
        if (std::find(used.begin(), used.end(), kDraco) != used.end() &&
            err.find("invalid bufferView") != std::string::npos)
            return make_unexpected(draco_without_fallback("the file's meshes are"));
        for (const auto& uri : folder.refused)
            if (err.find("File not found : " + uri) != std::string::npos)
                return make_unexpected(fmt::format(
                    "buffer '{}' lies outside the model's folder (only files inside it are read)", uri));
        return make_unexpected(err.empty() ? std::string("not a glTF file") : err);
    }
    auto data = convert(model, image_bytes, folder);
    if (data) log_unread_extensions(model);
    return data;
}

base::Result<GltfData, std::string> read_gltf(const std::filesystem::path& file) {
    auto bytes = read_file(file);
    if (!bytes) return make_unexpected(bytes.error());
    bool binary = bytes->size() >= 4 && std::memcmp(bytes->data(), "glTF", 4) == 0;
    return read_gltf_bytes(*bytes, file.parent_path(), binary);
}

base::Result<Scene, std::string> gltf_scene(GltfData data, const std::string& label) {
    std::size_t index = data.default_scene;
    if (!label.empty()) {
        std::string digits = label.rfind("Scene", 0) == 0 ? label.substr(5) : std::string();
        if (digits.empty() || digits.size() > 6 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return make_unexpected(fmt::format("no part labelled '{}' (scenes are 'Scene<N>')", label));
        index = std::stoul(digits);
    }
    if (index >= data.scenes.size())
        return make_unexpected(data.scenes.empty() ? std::string("the file has no scenes")
                                                   : fmt::format("the file has {} scenes, not a scene {}",
                                                                 data.scenes.size(), index));
    struct State {
        GltfData data;
        Loaded loaded;
        std::size_t scene = 0;
    };
    auto state = std::make_shared<State>();
    state->data = std::move(data);
    state->scene = index;
    Scene scene;
    // The images are decoded once the meshes are in the world, side by side on the asset
    // server's threads; until each comes, its materials draw without it.
    for (auto& source : state->data.images) {
        Handle<Image> handle{detail::next_asset_id()};
        state->loaded.images.push_back(handle);
        scene.parts.push_back([state, handle, source = std::move(source)]() -> std::function<void(World&)> {
            auto image = decode_image(source);
            if (!image)
                return [state, handle, why = std::move(image.error())](World& world) {
                    drop_image(world, state->loaded, handle, why);
                };
            return [handle, pixels = std::make_shared<Image>(std::move(*image))](World& world) {
                world.init_resource<Assets<Image>>().insert(handle, std::move(*pixels));
            };
        });
    }
    state->data.images.clear();
    scene.on_loaded = [state](World& world) { add_to_world(world, state->data, state->loaded); };
    scene.spawn = [state](World& world, Entity root) {
        std::vector<bool> placed(state->data.nodes.size(), false);
        for (std::size_t r : state->data.scenes[state->scene].roots)
            spawn_node(world, state->data, state->loaded, r, root, placed);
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
