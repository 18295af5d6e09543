#pragma once
// PNG files made by the tests (link stb).
#include <stb/stb_image_write.h>

#include <cstdint>
#include <string>
#include <vector>

namespace engine::test {

// `rgba`: width × height × 4 bytes, rows top to bottom.
inline std::string png(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        },
        &out, width, height, 4, rgba.data(), width * 4);
    return out;
}

}  // namespace engine::test
