// libjpeg-turbo's SIMD decoder takes a fraction of stb's time, and no second picture is written
// and copied.
#include "jpeg.hpp"

#include <turbojpeg.h>

#include <fmt/format.h>

#include <memory>

namespace engine::gltf_images {

bool decode_jpeg(std::span<const unsigned char> bytes, Image& image, std::string& fault) {
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
    std::unique_ptr<void, int (*)(tjhandle)> decoder(tjInitDecompress(), tjDestroy);
    if (!decoder) return false;
    const auto size = static_cast<unsigned long>(bytes.size());
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decoder.get(), bytes.data(), size, &w, &h, &subsampling, &colorspace) != 0 ||
        w <= 0 || h <= 0 || colorspace == TJCS_CMYK || colorspace == TJCS_YCCK)
        return false;
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxImagePixels) {
        fault = fmt::format("is {}x{}, too large to unpack", w, h);
        return true;
    }
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.rgba.resize(std::size_t{image.width} * image.height * 4);
    if (tjDecompress2(decoder.get(), bytes.data(), size, image.rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0) {
        image = Image{};
        return false;  // stb may still read what this decoder refused
    }
    return true;
}

}  // namespace engine::gltf_images
