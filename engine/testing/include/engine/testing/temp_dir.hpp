#pragma once
// A fresh folder of its own below the system's temporary folder, removed with what it holds.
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

    // Writes the file's bytes as they are; its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

}  // namespace engine::test
