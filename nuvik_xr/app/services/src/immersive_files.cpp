#include "services/immersive_files.hpp"

#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "base/path_inside.hpp"
#include "foundation/errors.hpp"
#include "foundation/logger.hpp"
#include "nuvik_native/async.hpp"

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

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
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

bool isLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// "1.5 GiB", "12 MiB", "300 bytes": sizes as the notice shows them.
std::string sizeText(std::uint64_t bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    if (unit == 0) return std::to_string(bytes) + " bytes";
    char text[32];
    std::snprintf(text, sizeof text, value < 10.0 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

// Whether `size` bytes made from `compressed` bytes expand more than `ratio` times.
bool expandsPast(std::uint64_t size, std::uint64_t compressed, std::uint64_t ratio) {
    if (size == 0) return false;
    if (compressed == 0) return true;
    return size / compressed > ratio || (size / compressed == ratio && size % compressed != 0);
}

// One entry as the archive's directory describes it.
struct Entry {
    zip_uint64_t index = 0;
    std::string name;
    fs::path target;
    std::uint64_t size = 0;
    std::uint64_t compressed = 0;
};

void tooLarge(const std::string& why) {
    throw AppException("The archive was not imported: " + why);
}

// The entries that write something, checked against the limits before anything is written.
std::vector<Entry> plannedEntries(zip_t* archive, const fs::path& archivePath, const fs::path& target,
                                  const ArchiveLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) throw AppException("Damaged archive " + archivePath.string());
    if (static_cast<std::uint64_t>(count) > limits.entries)
        tooLarge("it holds " + std::to_string(count) + " entries, more than the " +
                 std::to_string(limits.entries) + " allowed");
    std::vector<Entry> entries;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        Entry entry;
        entry.index = static_cast<zip_uint64_t>(i);
        const char* rawName = zip_get_name(archive, entry.index, ZIP_FL_ENC_GUESS);
        if (!rawName) throw AppException("Damaged archive " + archivePath.string());
        entry.name = rawName;
        entry.target = (target / fs::path(entry.name)).lexically_normal();
        if (!base::lexically_inside(target, entry.target)) {
            logInfo("Skipping archive entry outside its folder: " + entry.name);
            continue;
        }
        // A link could point anywhere: not written.
        if (isLink(archive, entry.index)) {
            logInfo("Skipping link in archive: " + entry.name);
            continue;
        }
        if (!endsWith(entry.name, "/")) {
            zip_stat_t stat;
            zip_stat_init(&stat);
            if (zip_stat_index(archive, entry.index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
                !(stat.valid & ZIP_STAT_COMP_SIZE))
                throw AppException("Damaged archive entry " + entry.name);
            entry.size = stat.size;
            entry.compressed = stat.comp_size;
            if (expandsPast(entry.size, entry.compressed, limits.ratio))
                tooLarge("its entry " + entry.name + " expands more than " + std::to_string(limits.ratio) +
                         " times (" + sizeText(entry.compressed) + " to " + sizeText(entry.size) + ")");
            total = entry.size > UINT64_MAX - total ? UINT64_MAX : total + entry.size;
        }
        entries.push_back(std::move(entry));
    }
    std::error_code spaceError;
    const fs::space_info space = fs::space(target, spaceError);
    const bool diskSmaller = !spaceError && space.available < limits.totalBytes;
    const std::uint64_t budget = diskSmaller ? space.available : limits.totalBytes;
    if (total > budget)
        tooLarge("it takes " + sizeText(total) + " when extracted, more than " +
                 (diskSmaller ? "the " + sizeText(budget) + " free on the disk"
                              : "the " + sizeText(budget) + " allowed"));
    return entries;
}

// Streams the entry from the archive file into its target. What the directory said of its size
// is held to as the bytes come, so the limits checked on it hold: a directory that lies cannot
// make an entry larger.
void extractEntry(zip_t* archive, const Entry& entry) {
    fs::create_directories(entry.target.parent_path());
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, entry.index, 0));
    if (!file) throw AppException("Damaged archive entry " + entry.name + ": " + zip_strerror(archive));
    std::ofstream out(entry.target, std::ios::binary | std::ios::trunc);
    if (!out) throw AppException("Could not write " + entry.target.string());
    std::vector<char> buffer(std::size_t{64} * 1024);
    std::uint64_t written = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(file.get(), buffer.data(), buffer.size());
        if (read < 0)
            throw AppException("Damaged archive entry " + entry.name + ": " + zip_file_strerror(file.get()));
        if (read == 0) break;
        written += static_cast<std::uint64_t>(read);
        if (written > entry.size)
            throw AppException("Damaged archive entry " + entry.name + ": longer than it says");
        out.write(buffer.data(), static_cast<std::streamsize>(read));
        if (!out) throw AppException("Could not write " + entry.target.string());
    }
    out.close();
    if (!out) throw AppException("Could not write " + entry.target.string());
}

void extractArchive(const fs::path& archivePath, const fs::path& target, const ArchiveLimits& limits) {
    // Read from the file as the entries are extracted; the archive is never held in memory.
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(
        reinterpret_cast<const char*>(archivePath.u8string().c_str()), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw AppException("Could not read the archive " + archivePath.string() + ": " + text);
    }
    for (const Entry& entry : plannedEntries(archive.get(), archivePath, target, limits)) {
        if (endsWith(entry.name, "/"))
            fs::create_directories(entry.target);
        else
            extractEntry(archive.get(), entry);
    }
}

void copyDirectoryRecursive(const fs::path& source, const fs::path& target, const fs::path& root) {
    for (const auto& entry : fs::directory_iterator(source)) {
        const fs::path& from = entry.path();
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
void intoNewFolder(const fs::path& folder, bool made, Copy&& copy) {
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

// Runs `work` on a thread of its own and completes when it has ended, with its error if any: the
// window goes on drawing while a large environment is copied. The end is awaited through a
// connection made before the thread starts: one made later can miss a thread that ends first.
QCoro::Task<> offThread(std::function<void()> work) {
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    nuvik_native::Async<void> ended;
    QObject::connect(
        thread.get(), &QThread::finished, thread.get(), [ended] { ended.set_value(); }, Qt::QueuedConnection);
    thread->start();
    co_await ended;
    thread->wait();  // its last steps come after the signal
    if (failure) std::rethrow_exception(failure);
}

ArchiveLimits& currentLimits() {
    static ArchiveLimits limits;
    return limits;
}

// The picker takes extensions in any case; the listing reads them in lower case, so the copy's
// extension is made so ("Scene.GLB" is kept as "Scene.glb").
void copyFile(const fs::path& source, const fs::path& folder, const ArchiveLimits& limits) {
    if (endsWith(source.filename().string(), ".zip")) return extractArchive(source, folder, limits);
    fs::path name = source.filename();
    const std::string extension = lowered(source.extension().string());
    if (extension == ".glb" || extension == ".gltf") name.replace_extension(extension);
    fs::copy_file(source, folder / name, fs::copy_options::overwrite_existing);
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
            if (entry.is_regular_file() && endsWith(lowered(entry.path().string()), ".gltf"))
                return std::nullopt;
        }
    } catch (const std::exception& error) {
        return "Error validating folder: " + QString::fromStdString(error.what());
    }
    return QStringLiteral("No .gltf file found in the selected folder");
}

ArchiveLimits archiveLimits() {
    return currentLimits();
}
void setArchiveLimits(const ArchiveLimits& limits) {
    currentLimits() = limits;
}

// The work of an addition, to run on a thread of its own. The folder is made before the work
// leaves this thread, so a second addition of the same name finds it taken.
static std::function<void()> fileCopy(const QString& file, const QString& name, const QString& assetsPath) {
    const fs::path source = toPath(file);
    const fs::path folder = toPath(assetsPath) / name.toStdString();
    const ArchiveLimits limits = archiveLimits();
    const bool made = makeEnvironmentFolder(folder);
    return [=] { intoNewFolder(folder, made, [&] { copyFile(source, folder, limits); }); };
}

static std::function<void()> folderCopy(const QString& folder, const QString& name,
                                        const QString& assetsPath) {
    const fs::path source = toPath(folder);
    const fs::path target = toPath(assetsPath) / name.toStdString();
    const bool made = makeEnvironmentFolder(target);
    return [=] { intoNewFolder(target, made, [&] { copyDirectoryRecursive(source, target, target); }); };
}

// Named first: GCC 12 mishandles temporaries in an awaited expression.
QCoro::Task<> copyFileToAssets(QString file, QString name, QString assetsPath) {
    auto copying = offThread(fileCopy(file, name, assetsPath));
    co_await std::move(copying);
}

QCoro::Task<> copyFolderToAssets(QString folder, QString name, QString assetsPath) {
    auto copying = offThread(folderCopy(folder, name, assetsPath));
    co_await std::move(copying);
}

}  // namespace nvx::immersive
