#pragma once
// A fresh folder of its own below the system's temporary folder, removed with what it holds.
#include "base/utf8_path.hpp"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace engine::test {

struct TempDir {
    std::filesystem::path path;

    TempDir() {
        std::random_device random;
        do {
            path = std::filesystem::temp_directory_path() /
                   ("engine-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(path));
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes the file's bytes as they are, its name UTF-8 like the rest; its path, in UTF-8.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path file = path / base::path_from_utf8(name);
        std::ofstream(file, std::ios::binary) << bytes;
        const std::u8string text = file.u8string();
        return std::string(text.begin(), text.end());
    }
};

}  // namespace engine::test
