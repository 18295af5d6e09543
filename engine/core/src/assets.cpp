#include "engine/assets.hpp"

#include "base/channel.hpp"
#include "base/utf8_path.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>

namespace engine {

namespace detail {
std::uint64_t next_asset_id() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

AssetPath AssetPath::parse(std::string_view text) {
    AssetPath p;
    auto hash = text.rfind('#');
    if (hash == std::string_view::npos) {
        p.path = std::string(text);
    } else {
        p.path = std::string(text.substr(0, hash));
        p.label = std::string(text.substr(hash + 1));
    }
    return p;
}

struct AssetServer::Shared {
    using Job = std::function<Done()>;
    std::mutex mutex;
    std::condition_variable idle;
    std::unordered_map<std::uint64_t, LoadState> states;
    std::vector<Done> done;
    std::vector<Job> pending;  // synchronous mode
    std::size_t in_flight = 0;
    bool background = false;
    std::optional<base::Sender<Job>> jobs;  // background mode, until shutdown
    std::optional<base::Receiver<Job>> queue;
    std::vector<std::thread> workers;

    ~Shared() {
        {
            std::lock_guard lock(mutex);
            jobs.reset();  // the workers end once the channel is drained; parts start no more
        }
        for (auto& worker : workers) worker.join();
    }
    void queue_locked(Job job) {
        if (background) {
            if (!jobs) return;
            (void)jobs->send(std::move(job));
        } else {
            pending.push_back(std::move(job));
        }
        ++in_flight;
    }
    void finished(Done d) {
        std::lock_guard lock(mutex);
        std::vector<LoadPart> parts = std::move(d.parts);
        done.push_back(std::move(d));
        for (auto& part : parts)
            queue_locked([part = std::move(part)] {
                Done out{0, true, nullptr};
                // A part that throws applies nothing; nothing escapes the worker thread.
                try {
                    out.apply = part();
                } catch (const std::exception& e) {
                    base::log::error("engine::asset", "a part of a load failed: {}", e.what());
                }
                return out;
            });
        --in_flight;
        idle.notify_all();
    }
};

AssetServer::AssetServer(AssetSettings settings)
    : settings_(std::move(settings)), shared_(std::make_shared<Shared>()) {
    if (settings_.mode == AssetSettings::Mode::Background) {
        auto [tx, rx] = base::unbounded<Shared::Job>();
        shared_->background = true;
        shared_->jobs.emplace(std::move(tx));
        shared_->queue.emplace(std::move(rx));
        // Loads, and the parts they leave (a scene's images), side by side.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
        Shared* shared = shared_.get();
        for (unsigned i = 0; i < threads; ++i)
            shared_->workers.emplace_back([shared] {
                while (auto job = shared->queue->recv()) shared->finished((*job)());
            });
    }
}

std::string AssetServer::key(std::size_t type, std::string_view ext) {
    return fmt::format("{}:{}", type, ext);
}

LoadState AssetServer::state_of(std::uint64_t id) const {
    std::lock_guard lock(shared_->mutex);
    auto it = shared_->states.find(id);
    return it == shared_->states.end() ? LoadState::NotLoaded : it->second;
}

void AssetServer::fail(World& w, std::uint64_t id, const std::string& path, const std::string& error) {
    base::log::error("engine::asset", "Failed to load asset '{}': {}", path, error);
    w.write_message(AssetLoadFailed{id, path, error});
}

std::uint64_t AssetServer::start(std::size_t type, AssetPath path) {
    std::string cache_key = fmt::format("{}:{}", type, path.to_string());
    if (auto it = by_path_.find(cache_key); it != by_path_.end()) return it->second;
    std::uint64_t id = detail::next_asset_id();
    by_path_.emplace(cache_key, id);

    const std::filesystem::path file = base::path_from_utf8(path.path);
    std::string ext = file.extension().string();
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

    std::function<Done()> job;
    // A root of its own (on Windows also "\\dir" and "C:dir", which are not absolute) or a way up
    // leads out of the asset folder.
    bool outside =
        file.has_root_path() ||
        std::any_of(file.begin(), file.end(), [](const std::filesystem::path& part) { return part == ".."; });
    auto loader = loaders_.find(key(type, ext));
    std::string text = path.to_string();
    if (outside && settings_.unapproved_path_mode == UnapprovedPathMode::Forbid) {
        job = [id, text] {
            return Done{id, false,
                        [id, text](World& w) { fail(w, id, text, "the path is outside the asset folder"); }};
        };
    } else if (loader == loaders_.end()) {
        job = [id, text, ext] {
            return Done{id, false, [id, text, ext](World& w) {
                            fail(w, id, text, "no loader for the extension '" + ext + "'");
                        }};
        };
    } else {
        std::filesystem::path full = file.has_root_path() ? file : settings_.root / file;
        job = [id, erased = loader->second, full, path = std::move(path)] { return erased(id, full, path); };
    }

    std::lock_guard lock(shared_->mutex);
    shared_->states[id] = LoadState::Loading;
    shared_->queue_locked(std::move(job));
    return id;
}

void AssetServer::apply_finished(World& world) {
    std::vector<std::function<Done()>> pending;
    {
        std::lock_guard lock(shared_->mutex);
        pending.swap(shared_->pending);
    }
    for (auto& job : pending) shared_->finished(job());
    std::vector<Done> done;
    {
        std::lock_guard lock(shared_->mutex);
        done.swap(shared_->done);
        for (auto& d : done)
            if (d.id != 0) shared_->states[d.id] = d.ok ? LoadState::Loaded : LoadState::Failed;
    }
    for (auto& d : done)
        if (d.apply) d.apply(world);
}

void AssetServer::wait_idle() {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->background) return;  // synchronous: nothing runs behind our back
    shared_->idle.wait(lock, [&] { return shared_->in_flight == 0; });
}

namespace {
void apply_finished_assets(World& world) {
    if (auto* server = world.get_resource<AssetServer>()) server->apply_finished(world);
}
}  // namespace

void spawn_scenes(World& world) {
    auto* scenes = world.get_resource<Assets<Scene>>();
    if (!scenes) return;
    std::vector<std::pair<Entity, Handle<Scene>>> ready;
    for (auto [e, root] : Query<Entity, const SceneRoot&, Without<SceneSpawned>>(world))
        if (scenes->contains(root.scene)) ready.emplace_back(e, root.scene);
    for (auto [e, handle] : ready) {
        world.insert(e, SceneSpawned{});
        // Copied: a scene's spawn may add assets, which may move the store's contents.
        Scene scene = scenes->at(handle);
        if (scene.spawn) scene.spawn(world, e);
        world.trigger_targets(SceneInstanceReady{}, e);
    }
}

void AssetPlugin::build(App& app) {
    app.insert_resource(AssetServer(settings))
        .init_resource<Assets<Scene>>()
        .add_message<AssetLoadFailed>()
        .add_systems(PreUpdate, system(apply_finished_assets).named("apply_finished_assets"),
                     system(spawn_scenes).named("spawn_scenes"));
}

}  // namespace engine
