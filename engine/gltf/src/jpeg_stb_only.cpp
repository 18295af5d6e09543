// No libjpeg-turbo in this build (the Windows one): stb reads JPEGs as it reads every image.
#include "jpeg.hpp"

namespace engine::gltf_images {

bool decode_jpeg(std::span<const unsigned char>, Image&, std::string&) {
    return false;
}

}  // namespace engine::gltf_images
