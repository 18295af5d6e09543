#pragma once
// One settings value kept in a file and handed to the engine as a resource.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/fatal.hpp"
#include "base/log.hpp"
#include "base/result.hpp"
#include "lodex/error.hpp"
#include "lodex/file_lock.hpp"
#include "lodex/format.hpp"
#include "lodex/storage.hpp"

namespace lodex {

inline constexpr std::string_view kPersistentTarget = "lodex::persistent";

template <class T>
class PersistentResourceBuilder;

template <class T>
class Persistent {
  public:
    using Result = base::Result<void, PersistentResourceError>;

    static PersistentResourceBuilder<T> builder();

    // Loads the resource from `storage`, or writes the default there when the file is absent.
    static base::Result<Persistent, PersistentResourceError> create(
        std::string name, StorageFormat format, Storage storage, bool loaded, T default_value,
        bool revertible, bool revert_to_default_on_deserialization_errors);

    const std::string& name() const { return name_; }
    StorageFormat format() const { return format_; }
    const Storage& storage() const { return storage_; }
    bool is_loaded() const { return value_.has_value(); }
    bool is_revertible() const { return default_ != nullptr; }

    const T& get() const {
        if (!value_) base::fatal("tried to get unloaded {}", name_);
        return *value_;
    }
    T& get_mut() {
        if (!value_) base::fatal("tried to get unloaded {} mutably", name_);
        return *value_;
    }
    const T& operator*() const { return get(); }
    T& operator*() { return get_mut(); }
    const T* operator->() const { return &get(); }
    T* operator->() { return &get_mut(); }

    Result save() const {
        if (!value_) base::fatal("tried to save unloaded {}", name_);
        auto written = storage_.write(name_, format_, *value_);
        if (written) {
            base::log::info(kPersistentTarget, "saved new {} to {}", name_, storage_.text());
        } else if (written.error().kind() == PersistentResourceError::Kind::Filesystem) {
            base::log::error(kPersistentTarget, "failed to save new {} to {}: {}", name_, storage_.text(),
                             written.error().text());
        } else {
            base::log::error(kPersistentTarget, "failed to save new {} to {} due to a serialization error",
                             name_, storage_.text());
        }
        return written;
    }

    // Applies `change` to the value, then saves; the value keeps the change when the save fails.
    template <class F>
    Result update(F&& change) {
        if (!value_) base::fatal("tried to update unloaded {}", name_);
        std::forward<F>(change)(*value_);
        auto saved = save();
        if (saved) seen_ = storage_.stamp();
        return saved;
    }

    // For a file that other programs change too: under the lock beside it (FileLock), the file
    // as it is on disk is read again, then changed and saved, so that no change another holder
    // of the lock made is undone. A file that cannot be read again leaves the value as it was
    // (the reload says why) and the change is saved all the same. Without the lock nothing is
    // changed, in memory or on disk.
    template <class F>
    Result update_on_disk(F&& change) {
        if (!value_) base::fatal("tried to update unloaded {}", name_);
        auto lock = FileLock::beside(storage_.path());
        if (!lock) {
            base::log::error(kPersistentTarget, "failed to save new {} to {}: {}", name_, storage_.text(),
                             lock.error().text());
            return base::make_unexpected(std::move(lock.error()));
        }
        (void)reload();
        return update(std::forward<F>(change));
    }

    // True when the file is not the one this resource last read or wrote (changed, replaced or
    // gone), as far as its stamp tells.
    bool changed_on_disk() const { return storage_.stamp() != seen_; }

    // Reloads when the file changed on disk, under its lock like update_on_disk: on Windows an
    // open for reading holds off another program's rename of its new file. A file that cannot be
    // reloaded is tried again only once it changes again, so a damaged file is reported once.
    Result reload_if_changed() {
        if (!changed_on_disk()) return {};
        auto lock = FileLock::beside(storage_.path());
        if (!lock) {
            seen_ = storage_.stamp();
            base::log::error(kPersistentTarget, "failed to reload {} from {}: {}", name_, storage_.text(),
                             lock.error().text());
            return base::make_unexpected(std::move(lock.error()));
        }
        return reload();
    }

    Result reload() {
        // Taken before the read: a write in between is only ever read once more.
        seen_ = storage_.stamp();
        auto bytes = storage_.read();
        if (!bytes) {
            base::log::error(kPersistentTarget, "failed to reload {} from {}: {}", name_, storage_.text(),
                             bytes.error().text());
            return base::make_unexpected(std::move(bytes.error()));
        }
        auto value = deserialize<T>(format_, name_, *bytes);
        if (value) {
            value_ = std::move(*value);
            base::log::info(kPersistentTarget, "reloaded {} from {}", name_, storage_.text());
            return {};
        }
        base::log::error(kPersistentTarget, "failed to reload {} from {} due to a deserialization error",
                         name_, storage_.text());
        if (!revert_to_default_on_deserialization_errors_)
            return base::make_unexpected(std::move(value.error()));
        base::log::info(kPersistentTarget, "attempting to revert {} to default in {} automatically", name_,
                        storage_.text());
        if (revert_to_default()) return {};
        return base::make_unexpected(std::move(value.error()));
    }

    Result revert_to_default() {
        if (!default_) base::fatal("tried to revert non-revertible {}", name_);
        auto written = storage_.write(name_, format_, *default_);
        if (!written) {
            if (written.error().kind() == PersistentResourceError::Kind::Filesystem)
                base::log::error(kPersistentTarget, "failed to revert {} to default in {}: {}", name_,
                                 storage_.text(), written.error().text());
            else
                base::log::error(kPersistentTarget,
                                 "failed to revert {} to default in {} due to a serialization error", name_,
                                 storage_.text());
            return written;
        }
        base::log::info(kPersistentTarget, "reverted {} to default in {}", name_, storage_.text());
        seen_ = storage_.stamp();
        if (value_) return revert_to_default_in_memory();
        return {};
    }

    // The value becomes what reading a file holding the default would give.
    Result revert_to_default_in_memory() {
        if (!default_) base::fatal("tried to revert non-revertible {}", name_);
        auto copy = copy_through_format(*default_);
        if (!copy) {
            base::log::error(kPersistentTarget, "failed to revert {} to default in memory due to a {} error",
                             name_, copy.error().is_deserialization() ? "deserialization" : "serialization");
            return base::make_unexpected(std::move(copy.error()));
        }
        value_ = std::move(*copy);
        base::log::info(kPersistentTarget, "reverted {} to default in memory", name_);
        return {};
    }

  private:
    Persistent(std::string name, StorageFormat format, Storage storage, std::optional<T> value,
               std::unique_ptr<T> default_value, bool revert_on_errors)
        : name_(std::move(name)),
          format_(format),
          storage_(std::move(storage)),
          value_(std::move(value)),
          default_(std::move(default_value)),
          revert_to_default_on_deserialization_errors_(revert_on_errors) {}

    base::Result<T, PersistentResourceError> copy_through_format(const T& source) const {
        auto text = serialize(format_, name_, source);
        if (!text) return base::make_unexpected(std::move(text.error()));
        return deserialize<T>(format_, name_, *text);
    }

    std::string name_;
    StorageFormat format_;
    Storage storage_;
    std::optional<T> value_;
    std::unique_ptr<T> default_;
    bool revert_to_default_on_deserialization_errors_;
    std::optional<FileStamp> seen_;  // of the file as last read or written here
};

template <class T>
class PersistentResourceBuilder {
  public:
    PersistentResourceBuilder& name(std::string value) {
        name_ = std::move(value);
        return *this;
    }
    PersistentResourceBuilder& format(StorageFormat value) {
        format_ = value;
        return *this;
    }
    PersistentResourceBuilder& path(std::filesystem::path value) {
        path_ = std::move(value);
        return *this;
    }
    PersistentResourceBuilder& default_value(T value) {
        default_.emplace(std::move(value));
        return *this;
    }
    PersistentResourceBuilder& loaded(bool value) {
        loaded_ = value;
        return *this;
    }
    PersistentResourceBuilder& revertible(bool value) {
        revertible_ = value;
        return *this;
    }
    PersistentResourceBuilder& revert_to_default_on_deserialization_errors(bool value) {
        revert_on_errors_ = value;
        return *this;
    }

    base::Result<Persistent<T>, PersistentResourceError> build() {
        if (!name_) base::fatal("persistent resource name is not set");
        if (!format_) base::fatal("persistent resource format is not set");
        if (!path_) base::fatal("persistent resource path is not set");
        if (!default_) base::fatal("persistent resource default is not set");
        std::error_code ignored;
        std::filesystem::path path = std::filesystem::canonical(*path_, ignored);
        if (ignored) path = *path_;
        return Persistent<T>::create(std::move(*name_), *format_, Storage::filesystem(std::move(path)),
                                     loaded_, std::move(*default_), revertible_, revert_on_errors_);
    }

  private:
    std::optional<std::string> name_;
    std::optional<StorageFormat> format_;
    std::optional<std::filesystem::path> path_;
    std::optional<T> default_;
    bool loaded_ = true;
    bool revertible_ = false;
    bool revert_on_errors_ = false;
};

template <class T>
PersistentResourceBuilder<T> Persistent<T>::builder() {
    return {};
}

template <class T>
base::Result<Persistent<T>, PersistentResourceError> Persistent<T>::create(
    std::string name, StorageFormat format, Storage storage, bool loaded, T default_value, bool revertible,
    bool revert_to_default_on_deserialization_errors) {
    if (revert_to_default_on_deserialization_errors && !revertible)
        base::fatal(
            "revert to default on deserialization errors is set for a non-revertible persistent resource");

    auto kept_default = std::make_unique<T>(std::move(default_value));
    const std::string path = storage.text();
    std::optional<FileStamp> seen;
    auto finish = [&](std::optional<T> value) {
        Persistent made(std::move(name), format, std::move(storage), std::move(value),
                        revertible ? std::move(kept_default) : nullptr,
                        revert_to_default_on_deserialization_errors);
        made.seen_ = seen;
        return made;
    };

    // A write that was killed left its temporary beside the file; nothing else will remove it.
    (void)storage.remove_stale_temporaries();

    if (storage.exists()) {
        if (!loaded) return finish(std::nullopt);
        seen = storage.stamp();
        auto bytes = storage.read();
        if (!bytes) {
            base::log::error(kPersistentTarget, "failed to load {} from {}: {}", name, path,
                             bytes.error().text());
            return base::make_unexpected(std::move(bytes.error()));
        }
        auto value = deserialize<T>(format, name, *bytes);
        if (value) {
            base::log::info(kPersistentTarget, "loaded {} from {}", name, path);
            return finish(std::move(*value));
        }
        base::log::error(kPersistentTarget, "failed to load {} from {} due to a deserialization error", name,
                         path);
        if (!revert_to_default_on_deserialization_errors)
            return base::make_unexpected(std::move(value.error()));
        base::log::info(kPersistentTarget, "attempting to revert {} to default in {} automatically", name,
                        path);
        Persistent unloaded = finish(std::nullopt);
        if (!unloaded.revert_to_default() || !unloaded.revert_to_default_in_memory())
            return base::make_unexpected(std::move(value.error()));
        return unloaded;
    }

    if (auto created = storage.create_parent_dir(); !created) {
        base::log::error(kPersistentTarget, "failed to create the parent directory for {} at {}: {}", name,
                         path, created.error().text());
        return base::make_unexpected(std::move(created.error()));
    }
    if (auto written = storage.write(name, format, *kept_default); !written) {
        if (written.error().kind() == PersistentResourceError::Kind::Filesystem)
            base::log::error(kPersistentTarget, "failed to save default {} to {}: {}", name, path,
                             written.error().text());
        else
            base::log::error(kPersistentTarget,
                             "failed to save default {} to {} due to a serialization error", name, path);
        return base::make_unexpected(std::move(written.error()));
    }
    base::log::info(kPersistentTarget, "saved default {} to {}", name, path);
    seen = storage.stamp();
    if (!loaded) return finish(std::nullopt);

    auto text = serialize(format, name, *kept_default);
    if (!text) {
        base::log::error(kPersistentTarget, "failed to clone default {} due to a serialization error", name);
        return base::make_unexpected(std::move(text.error()));
    }
    auto copy = deserialize<T>(format, name, *text);
    if (!copy) {
        base::log::error(kPersistentTarget, "failed to clone default {} due to a deserialization error",
                         name);
        return base::make_unexpected(std::move(copy.error()));
    }
    return finish(std::move(*copy));
}

}  // namespace lodex
