#pragma once
// Assets: typed stores (`Assets<A>`) addressed by handles, and an asset server that loads files
// through loaders registered per type and extension. Loads run on the server's worker threads
// (Background) or, in tests, at the next PreUpdate on the main thread (Synchronous); either way
// the result enters the world in PreUpdate, with an `AssetLoaded<A>` message. A failed load is
// logged and leaves the handle in the Failed state. An asset may leave parts of its work for
// after it has entered the world (`LoadPart`): they run side by side on the same threads.
#include "engine/app.hpp"

#include "base/result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

template <class A>
struct Handle {
    std::uint64_t id = 0;
    bool is_valid() const { return id != 0; }
    bool operator==(const Handle&) const = default;
};

namespace detail {
std::uint64_t next_asset_id();
}

template <class A>
class Assets {
  public:
    Handle<A> add(A asset) {
        Handle<A> h{detail::next_asset_id()};
        items_.emplace(h.id, std::move(asset));
        return h;
    }
    // Adds the asset under `h`, or writes over the one there; a write-over counts as a change
    // (see `revision`), so the renderer uploads the new contents under the same handle.
    void insert(Handle<A> h, A asset) {
        if (!items_.insert_or_assign(h.id, std::move(asset)).second) ++revisions_[h.id];
    }
    // How many times the asset under `h` was written over (0 for one never replaced).
    std::uint64_t revision(Handle<A> h) const {
        auto it = revisions_.find(h.id);
        return it == revisions_.end() ? 0 : it->second;
    }
    A* get(Handle<A> h) {
        auto it = items_.find(h.id);
        return it == items_.end() ? nullptr : &it->second;
    }
    const A* get(Handle<A> h) const {
        auto it = items_.find(h.id);
        return it == items_.end() ? nullptr : &it->second;
    }
    // The asset, which must be there (throws std::out_of_range otherwise).
    A& at(Handle<A> h) { return items_.at(h.id); }
    const A& at(Handle<A> h) const { return items_.at(h.id); }
    bool contains(Handle<A> h) const { return items_.count(h.id) != 0; }
    bool remove(Handle<A> h) {
        revisions_.erase(h.id);
        return items_.erase(h.id) != 0;
    }
    std::size_t len() const { return items_.size(); }

  private:
    std::unordered_map<std::uint64_t, A> items_;
    std::unordered_map<std::uint64_t, std::uint64_t> revisions_;
};

template <class A>
struct AssetLoaded {
    Handle<A> handle;
};
struct AssetLoadFailed {
    std::uint64_t id = 0;
    std::string path;
    std::string error;
};

enum class LoadState : std::uint8_t { NotLoaded, Loading, Loaded, Failed };

// Work a load leaves for later (a glTF scene's images, decoded while its meshes already show):
// it runs on the server's threads once its asset has entered the world, side by side with the
// other parts and loads (in Synchronous mode at the next PreUpdate), and what it returns is
// applied on the main thread in the PreUpdate after it is done.
using LoadPart = std::function<std::function<void(World&)>()>;

// "folder/file.glb#Scene0": a file and an optional label of a part of it.
struct AssetPath {
    std::string path;
    std::string label;
    static AssetPath parse(std::string_view text);
    std::string to_string() const { return label.empty() ? path : path + "#" + label; }
};

// Paths outside the asset folder (absolute, or climbing out with ".."): refused by default.
enum class UnapprovedPathMode : std::uint8_t { Forbid, Allow };

struct AssetSettings {
    std::filesystem::path root = "assets";
    UnapprovedPathMode unapproved_path_mode = UnapprovedPathMode::Forbid;
    enum class Mode : std::uint8_t { Background, Synchronous } mode = Mode::Background;
};

class AssetServer {
  public:
    template <class A>
    using Loader =
        std::function<base::Result<A, std::string>(const std::filesystem::path& file, const AssetPath& path)>;

    explicit AssetServer(AssetSettings settings = {});

    template <class A>
    void register_loader(const std::vector<std::string>& extensions, Loader<A> loader) {
        for (const auto& ext : extensions) {
            loaders_[key(detail::type_id<A>(), ext)] =
                [loader](std::uint64_t id, const std::filesystem::path& file, const AssetPath& path) {
                    // A loader that throws fails its load; nothing escapes the worker thread.
                    try {
                        return finish<A>(id, path, loader(file, path));
                    } catch (const std::exception& e) {
                        return finish<A>(id, path,
                                         base::make_unexpected(std::string("loader failed: ") + e.what()));
                    }
                };
        }
    }

    // Starts loading (once per path and type); the same handle for the same path.
    template <class A>
    Handle<A> load(std::string_view path_text) {
        return Handle<A>{start(detail::type_id<A>(), AssetPath::parse(path_text))};
    }
    template <class A>
    LoadState load_state(Handle<A> h) const {
        return state_of(h.id);
    }
    LoadState state_of(std::uint64_t id) const;

    // Moves finished loads into the world; PreUpdate.
    void apply_finished(World& world);
    // Waits for every load started so far (tests, shutdown).
    void wait_idle();

  private:
    struct Done {
        std::uint64_t id = 0;  // 0: a part of a load
        bool ok = false;
        std::function<void(World&)> apply;
        std::vector<LoadPart> parts = {};  // started once `apply` is queued
    };
    using Erased = std::function<Done(std::uint64_t, const std::filesystem::path&, const AssetPath&)>;

    template <class A>
    static Done finish(std::uint64_t id, const AssetPath& path, base::Result<A, std::string> result) {
        if (!result) {
            return {id, false, [id, text = path.to_string(), error = std::move(result.error())](World& w) {
                        fail(w, id, text, error);
                    }};
        }
        auto value = std::make_shared<A>(std::move(*result));
        std::vector<LoadPart> parts;
        if constexpr (requires(A & a) { a.parts; }) parts = std::move(value->parts);
        return {id, true,
                [id, value](World& w) {
                    // An asset may bring parts of its own (a glTF scene's meshes and images):
                    // they enter their stores here, on the main thread, once per load.
                    if constexpr (requires(A & a, World & world) { a.on_loaded(world); })
                        if (value->on_loaded) value->on_loaded(w);
                    w.init_resource<Assets<A>>().insert(Handle<A>{id}, std::move(*value));
                    w.write_message(AssetLoaded<A>{Handle<A>{id}});
                },
                std::move(parts)};
    }
    static void fail(World& w, std::uint64_t id, const std::string& path, const std::string& error);
    static std::string key(std::size_t type, std::string_view ext);
    std::uint64_t start(std::size_t type, AssetPath path);

    struct Shared;
    AssetSettings settings_;
    std::unordered_map<std::string, Erased> loaders_;
    std::unordered_map<std::string, std::uint64_t> by_path_;
    std::shared_ptr<Shared> shared_;
};

// A scene: something that spawns a subtree under a root entity (a glTF loader makes one per
// "Scene<N>" label). `SceneRoot` on an entity instantiates it there once, when it has loaded;
// `SceneInstanceReady` is then triggered for the root.
struct Scene {
    std::function<void(World& world, Entity root)> spawn;
    // Runs once when the load enters the world, before the scene is stored (optional).
    std::function<void(World& world)> on_loaded = nullptr;
    // Started once the scene is in the world (optional; see `LoadPart`).
    std::vector<LoadPart> parts = {};
};
struct SceneRoot {
    Handle<Scene> scene;
};
struct SceneSpawned {};
struct SceneInstanceReady {};

// PreUpdate, after the finished loads: instantiates the scenes that became available.
void spawn_scenes(World& world);

struct AssetPlugin {
    AssetSettings settings;
    void build(App& app);
};

}  // namespace engine
