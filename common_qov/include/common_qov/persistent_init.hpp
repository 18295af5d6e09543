#pragma once
// Building a persisted resource so that a damaged file never stops the program: a file that
// fails to load is moved aside as "<file>.bad" (kept for the user, never deleted) and the
// resource is built again from its default. Only a second failure is fatal.
#include <filesystem>
#include <string>

#include "base/fatal.hpp"
#include "base/out.hpp"
#include "common_qov/data/ar_space_display_setup.hpp"
#include "common_qov/storage_manager.hpp"
#include "lodex/persistent.hpp"

namespace common_qov {

// Moves a damaged persisted file out of the way; false when there is no such file or it cannot
// be moved (a folder in its place is left alone).
bool move_damaged_file_aside(const std::filesystem::path& path);

template <class T>
lodex::Persistent<T> init_persistent_at(const std::string& name, const std::filesystem::path& path,
                                        const T& default_value) {
    auto build = [&] {
        return lodex::Persistent<T>::builder()
            .name(name)
            .format(lodex::StorageFormat::JsonPretty)
            .path(path)
            .default_value(default_value)
            .revertible(true)
            .build();
    };
    auto first = build();
    if (first) return std::move(*first);
    base::out::line("Failed to load persistent data: {}", first.error().text());
    if (move_damaged_file_aside(path)) base::out::line("Deleted Persistent file: {}", path.string());
    auto second = build();
    if (!second) base::fatal("failed to initialize persistent data: {}", second.error().debug());
    return std::move(*second);
}

// The one way the renderer creates a persisted resource: "<name>.json" in the storage folder.
template <class T>
lodex::Persistent<T> init_persistent(const std::string& name, const T& default_value) {
    return init_persistent_at(name, std::filesystem::path(storage_file_path(name)), default_value);
}

// The saved layouts, "ar_space_display_setups", shared with the UI app's companion library.
lodex::Persistent<ArSpaceDisplaySetup> load_display_setups();

}  // namespace common_qov
