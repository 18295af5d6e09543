#include "modules/immersive_files.hpp"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "modules/errors.hpp"
#include "services/logger.hpp"

namespace nvx::immersive {

namespace fs = std::filesystem;
using nuvik_native::ImmersiveAsset;

namespace {

fs::path toPath(const QString& text) {
    return fs::path(text.toStdString());
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether `target`, its "." and ".." parts resolved, lies below `root` (the root itself does not).
bool inside(const fs::path& root, const fs::path& target) {
    const fs::path relative = target.lexically_normal().lexically_relative(root.lexically_normal());
    if (relative.empty() || relative == ".") return false;
    return *relative.begin() != "..";
}

// The environment's folder, made with the assets folder when missing. Reports whether this call
// made it, so a failed addition can take back what it began.
bool makeEnvironmentFolder(const fs::path& folder) {
    const bool existed = fs::exists(folder);
    fs::create_directories(folder);
    return !existed;
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string zipErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    return text;
}

bool isLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

void extractArchive(const fs::path& archivePath, const fs::path& target) {
    // Read whole, then read as an archive from memory.
    QFile in(QString::fromStdString(archivePath.string()));
    if (!in.open(QIODevice::ReadOnly)) throw AppException("Could not read " + archivePath.string());
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) throw AppException("Could not read " + archivePath.string());

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    if (!source) {
        std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw AppException("Could not read the archive " + archivePath.string() + ": " + text);
    }
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_source_free(source);
        std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw AppException("Could not read the archive " + archivePath.string() + ": " + text);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!rawName) throw AppException("Damaged archive " + archivePath.string());
        const std::string name = rawName;
        const fs::path entryTarget = (target / fs::path(name)).lexically_normal();
        if (!inside(target, entryTarget)) {
            logInfo("Skipping archive entry outside its folder: " + name);
            continue;
        }
        // A link could point anywhere: not written.
        if (isLink(archive.get(), index)) {
            logInfo("Skipping link in archive: " + name);
            continue;
        }
        if (endsWith(name, "/")) {
            fs::create_directories(entryTarget);
            continue;
        }
        fs::create_directories(entryTarget.parent_path());
        std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive.get(), index, 0));
        if (!entry) throw AppException("Damaged archive entry " + name + ": " + zip_strerror(archive.get()));
        std::ofstream out(entryTarget, std::ios::binary | std::ios::trunc);
        if (!out) throw AppException("Could not write " + entryTarget.string());
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t read = zip_fread(entry.get(), buffer, sizeof buffer);
            if (read < 0)
                throw AppException("Damaged archive entry " + name + ": " + zip_file_strerror(entry.get()));
            if (read == 0) break;
            out.write(buffer, static_cast<std::streamsize>(read));
        }
        out.close();
        if (!out) throw AppException("Could not write " + entryTarget.string());
    }
}

void copyDirectoryRecursive(const fs::path& source, const fs::path& target, const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(source)) {
        const fs::path from = entry.path();
        // Copying a folder into itself would never end: the new environment is left out.
        std::error_code same;
        if (fs::equivalent(from, root, same)) continue;
        const fs::path to = target / from.filename();
        const auto status = entry.symlink_status();
        if (fs::is_regular_file(status)) {
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        } else if (fs::is_directory(status)) {
            if (!fs::is_directory(to)) fs::create_directory(to);
            copyDirectoryRecursive(from, to, root);
        }
        // Links and other entries are skipped.
    }
}

// Runs `copy`; when it fails, the environment's folder goes again if this addition made it.
template <class Copy>
void intoNewFolder(const fs::path& folder, Copy&& copy) {
    const bool made = makeEnvironmentFolder(folder);
    try {
        copy();
    } catch (...) {
        if (made) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        throw;
    }
}

}  // namespace

std::vector<ImmersiveAsset> listModels(const QString& assetsPath) {
    std::vector<ImmersiveAsset> found;
    const fs::path root = toPath(assetsPath);
    std::error_code error;
    if (!fs::is_directory(root, error)) return found;
    std::vector<fs::path> models;
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        const std::string path = it->path().string();
        if (endsWith(path, ".gltf") || endsWith(path, ".glb")) models.push_back(it->path());
    }
    if (error) logError("Failed to list immersive assets: " + error.message());
    std::sort(models.begin(), models.end());
    for (const auto& model : models)
        found.push_back(ImmersiveAsset{model.parent_path().filename().string(), model.string()});
    return found;
}

QString sanitizedName(const QString& suggestion) {
    static const QRegularExpression other("[^a-zA-Z0-9_-]");
    QString name = suggestion;
    return name.replace(other, "_");
}

std::optional<QString> nameError(const QString& name, const QString& assetsPath) {
    static const QRegularExpression allowed("^[a-zA-Z0-9_-]+$");
    if (name.isEmpty()) return QStringLiteral("Asset name is required");
    if (name.contains(' ')) return QStringLiteral("Spaces are not allowed in asset names.");
    if (!allowed.match(name).hasMatch())
        return QStringLiteral(
            "Invalid asset name. Only letters, numbers, underscores, and hyphens are allowed.");
    // A file of that name would keep the folder from being made: it counts as taken too.
    if (QFileInfo::exists(assetsPath + "/" + name))
        return QStringLiteral("An asset with this name already exists. Please choose a different name.");
    return std::nullopt;
}

std::optional<QString> validateFolder(const QString& folder) {
    try {
        for (const auto& entry : fs::directory_iterator(toPath(folder))) {
            std::string path = entry.path().string();
            std::transform(path.begin(), path.end(), path.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (entry.is_regular_file() && endsWith(path, ".gltf")) return std::nullopt;
        }
    } catch (const std::exception& error) {
        return "Error validating folder: " + QString::fromStdString(error.what());
    }
    return QStringLiteral("No .gltf file found in the selected folder");
}

void copyFileToAssets(const QString& file, const QString& name, const QString& assetsPath) {
    const fs::path source = toPath(file);
    const fs::path folder = toPath(assetsPath) / name.toStdString();
    intoNewFolder(folder, [&] {
        if (!endsWith(source.filename().string(), ".zip"))
            fs::copy_file(source, folder / source.filename(), fs::copy_options::overwrite_existing);
        else
            extractArchive(source, folder);
    });
}

void copyFolderToAssets(const QString& folder, const QString& name, const QString& assetsPath) {
    const fs::path target = toPath(assetsPath) / name.toStdString();
    intoNewFolder(target, [&] { copyDirectoryRecursive(toPath(folder), target, target); });
}

}  // namespace nvx::immersive
