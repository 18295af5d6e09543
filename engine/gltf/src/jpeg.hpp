#pragma once
// A JPEG's pixels through the platform's own decoder, where the build has one (libjpeg-turbo on
// Linux); the loader's stb reads every image this does not take.
#include "engine/mesh.hpp"

#include <cstdint>
#include <span>
#include <string>

namespace engine::gltf_images {

// Above this many pixels an image is not unpacked: a small file may describe a huge picture.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 28;

// The JPEG's pixels as RGBA, written straight into the image. False when it does not take the
// file (not a JPEG, a kind it does not turn into RGBA such as CMYK, or no such decoder); true with
// `fault` set when the picture is too large to unpack.
bool decode_jpeg(std::span<const unsigned char> bytes, Image& image, std::string& fault);

}  // namespace engine::gltf_images
