#pragma once
// The immersive environments on disk: one folder per environment under the assets folder, the
// models found there, and bringing a GLB file, a ZIP archive or a glTF folder in. Plain file
// work without a screen; failures are raised as errors whose text the user can be shown.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "nuvik_native/records.hpp"

namespace nvx::immersive {

// Every regular file below `assetsPath` whose path ends with ".gltf" or ".glb" (case matters),
// named after the folder that holds it, in path order. A missing folder gives none.
std::vector<nuvik_native::ImmersiveAsset> listModels(const QString& assetsPath);

// The suggestion with every character other than an ASCII letter, digit, "_" or "-" made "_".
QString sanitizedName(const QString& suggestion);

// The message shown under the name field, or nothing when `name` may be used.
std::optional<QString> nameError(const QString& name, const QString& assetsPath);

// Nothing when the folder itself holds a ".gltf" file (any case), else the message to show.
std::optional<QString> validateFolder(const QString& folder);

// What an archive may hold to be extracted: at most `entries` entries, at most `totalBytes`
// extracted (and never more than the target's free space), no entry expanding more than `ratio`
// times its compressed size.
struct ArchiveLimits {
    std::uint64_t totalBytes = std::uint64_t(4) << 30;
    std::uint64_t entries = 100'000;
    std::uint64_t ratio = 1000;
};

// The limits additions use from now on (the defaults above unless set).
ArchiveLimits archiveLimits();
void setArchiveLimits(const ArchiveLimits& limits);

// Copies a model file into the environment's folder under its own name; a file whose name ends
// with ".zip" is extracted there instead, streamed from the file, once the archive's directory
// shows it within the limits. Entries that would land outside that folder (absolute, climbing
// with "..") and links are skipped. Runs on a thread of its own; on failure the environment's
// folder goes again if this call made it, and the error is raised where the task is awaited.
QCoro::Task<> copyFileToAssets(QString file, QString name, QString assetsPath);

// Copies the folder's files and subfolders into the environment's folder; links are skipped.
// On a thread of its own, as above.
QCoro::Task<> copyFolderToAssets(QString folder, QString name, QString assetsPath);

}  // namespace nvx::immersive
