#pragma once
// Building a persisted resource so that a damaged file never stops the program: a file that
// fails to load is moved aside as "<file>.bad", or "<file>.bad.1", ".bad.2", ... when earlier
// copies are there (all kept for the user, never deleted), and the resource is built again from
// its default. Only a second failure is fatal (or, for
// try_init_persistent_at, returned).
#include <filesystem>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "base/out.hpp"
#include "base/result.hpp"
#include "common_qov/data/ar_space_display_setup.hpp"
#include "common_qov/storage_manager.hpp"
#include "lodex/file_lock.hpp"
#include "lodex/persistent.hpp"

namespace common_qov {

// Moves a damaged persisted file (or a FIFO or other non-folder in its place) out of the way, to
// the first free name of "<file>.bad", "<file>.bad.1", ...; false when there is no such file or
// it cannot be moved (a folder in its place is left alone).
bool move_damaged_file_aside(const std::filesystem::path& path);

// Pretty JSON, revertible, loaded. A file that fails to load is moved aside and the resource is
// built once more; a second failure is returned (a worker thread ends itself, not the process).
template <class T>
base::Result<lodex::Persistent<T>, lodex::PersistentResourceError> try_init_persistent_at(
    const std::string& name, const std::filesystem::path& path, const T& default_value) {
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
    if (first) return first;
    base::out::line("Failed to load persistent data: {}", first.error().text());
    if (move_damaged_file_aside(path))
        base::out::line("Deleted Persistent file: {}", lodex::Storage::filesystem(path).text());
    return build();
}

// The resource of a build that may have failed twice; the second failure ends the program.
template <class T>
lodex::Persistent<T> built_or_fatal(
    base::Result<lodex::Persistent<T>, lodex::PersistentResourceError> resource) {
    if (!resource) base::fatal("failed to initialize persistent data: {}", resource.error().debug());
    return std::move(*resource);
}

// As above; a second failure ends the program.
template <class T>
lodex::Persistent<T> init_persistent_at(const std::string& name, const std::filesystem::path& path,
                                        const T& default_value) {
    return built_or_fatal(try_init_persistent_at(name, path, default_value));
}

// The one way the renderer creates a persisted resource: "<name>.json" in the storage folder.
template <class T>
lodex::Persistent<T> init_persistent(const std::string& name, const T& default_value) {
    return init_persistent_at(name, path_from_utf8(storage_file_path(name)), default_value);
}

// The saved layouts, "ar_space_display_setups", which the UI app's companion library changes too.
// Both programs build the resource under the lock beside the file (lodex::FileLock), since a build
// may write it (the default at a first start, or in place of a damaged file), and change it only
// through Persistent::update_on_disk or under that lock.
inline constexpr std::string_view kDisplaySetupsName = "ar_space_display_setups";

struct LockedDisplaySetups {
    // Held while this lives; an error when it could not be had, and the build went on without it.
    base::Result<lodex::FileLock, lodex::PersistentResourceError> lock;
    base::Result<lodex::Persistent<ArSpaceDisplaySetup>, lodex::PersistentResourceError> setups;
};
// Built as try_init_persistent_at builds it, in the storage folder, with the lock held.
LockedDisplaySetups try_load_display_setups();

// Built as init_persistent builds it, under the lock, which is given up on return.
lodex::Persistent<ArSpaceDisplaySetup> load_display_setups();

}  // namespace common_qov
