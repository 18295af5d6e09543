#include "engine/assets.hpp"

#include "engine/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace engine;

namespace {

struct TextAsset {
    std::string text;
};

using test::TempDir;

AssetServer::Loader<TextAsset> text_loader() {
    return
        [](const std::filesystem::path& file, const AssetPath& path) -> base::Result<TextAsset, std::string> {
            std::ifstream in(file);
            if (!in) return base::make_unexpected("cannot open " + file.string());
            if (path.label == "throw") throw std::runtime_error("bad label");
            std::ostringstream text;
            text << in.rdbuf();
            return TextAsset{text.str() + path.label};
        };
}

}  // namespace

TEST(Assets, LoadsInBothModesAndFailuresAreLoggedNotFatal) {
    for (auto mode : {AssetSettings::Mode::Synchronous, AssetSettings::Mode::Background}) {
        TempDir dir;
        dir.write("a.txt", "hello");
        base::log::Capture log;
        App app;
        app.add_plugins(AssetPlugin{AssetSettings{dir.path, UnapprovedPathMode::Forbid, mode}});
        auto& server = app.world().resource<AssetServer>();
        server.register_loader<TextAsset>({"txt"}, text_loader());

        Handle<TextAsset> ok = server.load<TextAsset>("a.txt#Scene0");
        EXPECT_EQ(server.load<TextAsset>("a.txt#Scene0"), ok) << "one load per path";
        Handle<TextAsset> missing = server.load<TextAsset>("missing.txt");
        Handle<TextAsset> outside = server.load<TextAsset>("/etc/hostname.txt");
        Handle<TextAsset> no_loader = server.load<TextAsset>("a.bin");
        Handle<TextAsset> throws = server.load<TextAsset>("a.txt#throw");
        EXPECT_EQ(server.load_state(ok), LoadState::Loading);
        server.wait_idle();
        std::vector<std::uint64_t> loaded;
        app.add_systems(Update, [&](MessageReader<AssetLoaded<TextAsset>> r) {
            for (const auto& m : r.read()) loaded.push_back(m.handle.id);
        });
        app.update();

        EXPECT_EQ(server.load_state(ok), LoadState::Loaded);
        EXPECT_EQ(app.world().resource<Assets<TextAsset>>().at(ok).text, "helloScene0");
        EXPECT_EQ(loaded, std::vector<std::uint64_t>{ok.id});
        for (auto h : {missing, outside, no_loader, throws})
            EXPECT_EQ(server.load_state(h), LoadState::Failed);
        EXPECT_TRUE(
            log.contains(base::log::Level::Error, "engine::asset",
                         "Failed to load asset '/etc/hostname.txt': the path is outside the asset folder"));
        EXPECT_EQ(app.world().messages<AssetLoadFailed>().len(), 4u);
    }
}

TEST(Assets, OutsidePathsAllowedWhenAsked) {
    TempDir dir;
    dir.write("env.txt", "outside");
    App app;
    app.add_plugins(
        AssetPlugin{AssetSettings{"assets", UnapprovedPathMode::Allow, AssetSettings::Mode::Synchronous}});
    auto& server = app.world().resource<AssetServer>();
    server.register_loader<TextAsset>({"txt"}, text_loader());
    auto h = server.load<TextAsset>((dir.path / "env.txt").string());
    app.update();
    EXPECT_EQ(app.world().resource<Assets<TextAsset>>().at(h).text, "outside");
}

// Paths come as the settings and the socket carry them, in UTF-8: on Windows a path made from the
// plain text would name another file.
TEST(Assets, PathsOutsideAsciiNameTheirFiles) {
    TempDir dir;
    const std::string file = dir.write("th\u00e9 \u0436.txt", "tea");
    for (auto mode : {UnapprovedPathMode::Forbid, UnapprovedPathMode::Allow}) {
        App app;
        app.add_plugins(AssetPlugin{AssetSettings{dir.path, mode, AssetSettings::Mode::Synchronous}});
        auto& server = app.world().resource<AssetServer>();
        server.register_loader<TextAsset>({"txt"}, text_loader());
        auto h = server.load<TextAsset>(mode == UnapprovedPathMode::Forbid ? "th\u00e9 \u0436.txt" : file);
        app.update();
        ASSERT_EQ(server.load_state(h), LoadState::Loaded) << file;
        EXPECT_EQ(app.world().resource<Assets<TextAsset>>().at(h).text, "tea");
    }
}

TEST(Assets, SceneRootInstantiatesOnceLoadedAndFailureLeavesItEmpty) {
    TempDir dir;
    dir.write("room.scene", "3");
    App app;
    app.add_plugins(
        AssetPlugin{AssetSettings{dir.path, UnapprovedPathMode::Forbid, AssetSettings::Mode::Synchronous}});
    auto& server = app.world().resource<AssetServer>();
    server.register_loader<Scene>(
        {"scene"},
        [](const std::filesystem::path& file, const AssetPath&) -> base::Result<Scene, std::string> {
            std::ifstream in(file);
            int children = 0;
            if (!(in >> children)) return base::make_unexpected(std::string("not a scene"));
            return Scene{[children](World& w, Entity root) {
                for (int i = 0; i < children; ++i) w.set_parent(w.spawn(TextAsset{std::to_string(i)}), root);
            }};
        });
    int ready = 0;
    Entity root = app.world().spawn(SceneRoot{server.load<Scene>("room.scene#Scene0")});
    Entity broken = app.world().spawn(SceneRoot{server.load<Scene>("missing.scene#Scene0")});
    app.world().observe(root, [&](On<SceneInstanceReady>) { ++ready; });
    app.run_frames(3);
    EXPECT_EQ(app.world().component<Children>(root).size(), 3u);
    EXPECT_EQ(ready, 1) << "instantiated once";
    EXPECT_FALSE(app.world().has<Children>(broken));
    EXPECT_EQ(app.world().entity_count(), 5u);
}
