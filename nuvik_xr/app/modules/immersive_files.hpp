#pragma once
// The immersive environments on disk: one folder per environment under the assets folder, the
// models found there, and bringing a GLB file, a ZIP archive or a glTF folder in. Plain file
// work without a screen; failures are raised as errors whose text the user can be shown.
#include <QString>

#include <optional>
#include <vector>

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

// Copies a model file into the environment's folder under its own name; a file whose name ends
// with ".zip" is extracted there instead. Entries that would land outside that folder (absolute,
// climbing with "..") and links are skipped.
void copyFileToAssets(const QString& file, const QString& name, const QString& assetsPath);

// Copies the folder's files and subfolders into the environment's folder; links are skipped.
void copyFolderToAssets(const QString& folder, const QString& name, const QString& assetsPath);

}  // namespace nvx::immersive
