// The immersive-environments screen as the user drives it: the app's root window with the real
// screen, the renderer service and the preferences on the real companion library, and a scripted
// file picker. Built twice: on the offscreen platform for the rules, under a private Xvfb for the
// picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <QFileInfo>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>

#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/ui.hpp"
#include "models/manage_environment_model.hpp"
#include "nuvik_native/native_lib.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "real_library.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_service.hpp"
#include "services/file_service.hpp"
#include "services/immersive_files.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/temp_env.hpp"
#include "x11_app.hpp"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using nvx::waits::runUntil;
using nvx::waits::settle;

namespace fs = std::filesystem;
namespace nn = nuvik_native;
using namespace std::chrono_literals;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}
[[maybe_unused]] std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the user picks next; an empty answer cancels.
struct Picks {
    std::deque<QString> answers;
    std::vector<QString> asked;  // "file:<extension>" or "folder"
};

class ScriptedPicker final : public nvx::AssetPicker {
  public:
    explicit ScriptedPicker(Picks& picks) : picks_(&picks) {}
    QCoro::Task<std::optional<QString>> pickFile(QString extension) override {
        co_return next("file:" + extension);
    }
    QCoro::Task<std::optional<QString>> pickFolder() override { co_return next("folder"); }

  private:
    std::optional<QString> next(const QString& kind) {
        picks_->asked.push_back(kind);
        if (picks_->answers.empty()) return std::nullopt;
        QString answer = picks_->answers.front();
        picks_->answers.pop_front();
        if (answer.isEmpty()) return std::nullopt;
        return answer;
    }
    Picks* picks_;
};

struct ZipEntry {
    std::string name;
    std::string data;
    enum Kind { File, Folder, Link } kind = File;
};

[[maybe_unused]] void makeZip(const fs::path& file, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& entry : entries) {
        if (entry.kind == ZipEntry::Folder) {
            ASSERT_GE(zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        if (entry.kind == ZipEntry::Link)
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

struct Notice {
    QString kind, text;
};

class Immersive : public nvx::testing::OnXvfb<QGuiApplication> {
  protected:
    static void SetUpTestSuite() {
#ifdef NV_IMMERSIVE_X11
        if (!startOnXvfb(1280, 800, "nuvik_xr_immersive_tests")) return;
#else
        startOffscreen("nuvik_xr_immersive_tests");
#endif
        QCoreApplication::setApplicationVersion("1.2.0");
        nvx::LoggerService::instance().open(env->root());
        loop = new nn::qt::QtEventLoop;
        auto ready = nn::NativeLib::instance().init(*loop, nvx::testing::realLibraryIn(NV_REAL_LIB_DIR));
        runUntil([&] { return ready.is_ready(); });
        ready.get();
        appService = new nvx::AppService;
        appService->init();
        nvx::ManageEnvironmentModel::setPickerFactory(
            [](nvx::ManageEnvironmentModel&) { return std::make_unique<ScriptedPicker>(picks); });
        engine = new QQmlApplicationEngine;
        nvx::registerViewTypes(*engine, *appService);
        engine->load(QUrl("qrc:/NuvikXR/Main.qml"));
        window = engine->rootObjects().isEmpty() ? nullptr
                                                 : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        if (!window) return;
        window->show();
        nvx::AppRouter::instance().attach(find("appStack"));
        QObject::connect(&nvx::UI::instance(), &nvx::UI::noticeShown,
                         [](int id, const QString& kind, const QString& text) {
                             notices.push_back({kind, text});
                             if (!keepNotices) nvx::UI::instance().noticeClosed(id);
                         });
    }
    static void TearDownTestSuite() {
        nvx::ServiceRegistry::instance().clear();
        delete engine;
        delete appService;
        endApplication();
    }

    void SetUp() override {
        OnXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Each test its own cache folder and preferences.
        ++runs;
        ::setenv("XDG_CACHE_HOME", (env->root() / ("cache-" + std::to_string(runs))).c_str(), 1);
        preferences = env->root() / ("preferences-" + std::to_string(runs) + ".json");
        picks = {};
        notices.clear();
        nvx::immersive::setArchiveLimits({});
        opened.clear();
        openerWorks = true;
        nvx::ManageEnvironmentModel::setPickerFactory(
            [](nvx::ManageEnvironmentModel&) { return std::make_unique<ScriptedPicker>(picks); });
        startServices();
        open();
    }
    void TearDown() override {
        closeScreen();
        nvx::ServiceRegistry::instance().clear();
    }

    // The services as the app starts them, on this test's cache folder and preferences.
    void startServices() {
        auto& registry = nvx::ServiceRegistry::instance();
        auto files = registry
                         .put(std::make_unique<nvx::FileService>("skydeck",
                                                                 [](const QString& path) {
                                                                     opened.push_back(path);
                                                                     return openerWorks;
                                                                 }))
                         .init();
        runUntil([&] { return files.isReady(); });
        registry.put(std::make_unique<nvx::StorageService>())
            .open(QString::fromStdString(preferences.string()));
        auto ready = registry.put(std::make_unique<nvx::ArSpaceService>()).init();
        runUntil([&] { return ready.isReady(); });
        ASSERT_TRUE(ready.isReady());
    }
    void restartServices() {
        closeScreen();
        nvx::ServiceRegistry::instance().clear();
        startServices();
        open();
    }
    void open() {
        nvx::AppRouter::instance().go("ManageEnvironment", false);
        ASSERT_TRUE(runUntil([] { return screen() != nullptr; }));
    }
    void closeScreen() {
        if (auto* stack = find("appStack")) QMetaObject::invokeMethod(stack, "clear");
        runUntil([] { return screen() == nullptr; });
    }

    static fs::path assets() {
        return nvx::service<nvx::FileService>().arSpaceAssetsPath().toStdString();
    }
    static nvx::ArSpaceService& arSpace() {
        return nvx::service<nvx::ArSpaceService>();
    }
    static QStringList stored() {
        return nvx::service<nvx::StorageService>().store().value("immersiveAssets").toStringList();
    }
    static QStringList storedPaths() {
        QStringList paths;
        for (const auto& asset : nvx::service<nvx::StorageService>().immersiveAssets())
            paths << QString::fromStdString(asset.path);
        return paths;
    }

    // Every object of the window's tree, popups included.
    static void collect(QObject* object, std::vector<QObject*>& out) {
        out.push_back(object);
        for (QObject* child : object->children()) collect(child, out);
        if (auto* item = qobject_cast<QQuickItem*>(object))
            for (QQuickItem* child : item->childItems())
                if (child->parent() != object) collect(child, out);
    }
    static std::vector<QObject*> all(const QString& name) {
        std::vector<QObject*> tree, found;
        collect(window, tree);
        collect(window->contentItem(), tree);
        for (QObject* object : tree)
            if (object->objectName() == name && std::find(found.begin(), found.end(), object) == found.end())
                found.push_back(object);
        return found;
    }
    static QObject* find(const QString& name) {
        auto found = all(name);
        return found.empty() ? nullptr : found.front();
    }
    static QObject* screen() {
        return find("ManageEnvironment");
    }
    static nvx::ManageEnvironmentModel* model() {
        return screen() ? screen()->property("model").value<nvx::ManageEnvironmentModel*>() : nullptr;
    }
    static bool visible(const QString& name) {
        auto* item = qobject_cast<QQuickItem*>(find(name));
        return item && item->isVisible();
    }
    static QString text(const QString& name) {
        auto* object = find(name);
        return object ? object->property("text").toString() : QString("<missing>");
    }
    static void click(const QString& name) {
        auto* object = find(name);
        ASSERT_NE(object, nullptr) << name.toStdString();
        QMetaObject::invokeMethod(object, "clicked");
        settle(20ms);
    }
    static bool dialogOpen(const QString& name) {
        auto* dialog = find(name);
        return dialog && dialog->property("opened").toBool();
    }
    // The name prompt's answer.
    static void typeName(const QString& name) {
        ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
        find("assetNameField")->setProperty("text", name);
        click("assetNameOk");
    }

    // Adds through the dialogs: the entry of the "Select Asset Type" dialog, the pick, the name;
    // returns once the addition's notice is shown.
    void add(const QString& entry, const fs::path& picked, const QString& name) {
        const std::size_t before = notices.size();
        picks.answers.push_back(QString::fromStdString(picked.string()));
        click("addAssetButton");
        ASSERT_TRUE(runUntil([] { return dialogOpen("assetTypeDialog"); }));
        click(entry);
        typeName(name);
        runUntil([] { return !dialogOpen("assetNameDialog"); });
        ASSERT_TRUE(runUntil([&] { return notices.size() > before; }));
        settle(50ms);
    }

    struct Card {
        QString name, fileName, path;
        bool on;
    };
    static std::vector<Card> cards() {
        std::vector<Card> out;
        for (int i = 0;; ++i) {
            auto* card = find("assetCard" + QString::number(i));
            if (!card) break;
            std::vector<QObject*> tree;
            collect(card, tree);
            Card c{};
            for (auto* object : tree) {
                if (object->objectName() == "assetName") c.name = object->property("text").toString();
                if (object->objectName() == "assetFileName") c.fileName = object->property("text").toString();
                if (object->objectName() == "assetSwitch") {
                    c.path = object->property("path").toString();
                    c.on = object->property("checked").toBool();
                }
            }
            out.push_back(c);
        }
        return out;
    }
    static void toggle(int card) {
        std::vector<QObject*> tree;
        collect(find("assetCard" + QString::number(card)), tree);
        for (auto* object : tree)
            if (object->objectName() == "assetSwitch") {
                QMetaObject::invokeMethod(object, "toggle");
                QMetaObject::invokeMethod(object, "toggled");
            }
        settle(20ms);
    }

    static inline nn::qt::QtEventLoop* loop = nullptr;
    static inline nvx::AppService* appService = nullptr;
    static inline Picks picks;
    static inline int runs = 0;
    static inline std::vector<QString> opened;
    static inline bool openerWorks = true;
    static inline fs::path preferences;
    static inline std::vector<Notice> notices;
    static inline bool keepNotices = false;  // left on the screen for a picture
};

#ifndef NV_IMMERSIVE_X11

// The listing reads models only, by exact extension, each named after the folder holding it.
TEST(ImmersiveListing, ModelsAreNamedAfterTheirFolder) {
    testsupport::TempEnv temp;
    const fs::path root = temp.root() / "assets";
    EXPECT_TRUE(nvx::immersive::listModels(QString::fromStdString(root.string())).empty())
        << "missing folder";
    write(root / "duo" / "a.gltf", "{}");
    write(root / "duo" / "a.bin", "bin");
    write(root / "duo" / "b.glb", "glb");
    write(root / "deep" / "inner" / "scene.glb", "glb");
    write(root / "loud" / "SCENE.GLB", "glb");
    write(root / "loud" / "scene.gltf.bak", "{}");
    write(root / "top.glb", "glb");
    fs::create_directories(root / "folder.glb");
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& asset : nvx::immersive::listModels(QString::fromStdString(root.string())))
        found.emplace_back(asset.name, fs::path(asset.path).lexically_relative(root).string());
    const std::vector<std::pair<std::string, std::string>> expected{{"inner", "deep/inner/scene.glb"},
                                                                    {"duo", "duo/a.gltf"},
                                                                    {"duo", "duo/b.glb"},
                                                                    {"assets", "top.glb"}};
    EXPECT_EQ(found, expected);
}

TEST(ImmersiveListing, SuggestionsKeepOnlyLettersDigitsUnderscoresAndHyphens) {
    struct Case {
        QString in, out;
    };
    for (const Case& c : std::vector<Case>{{"My Scene (1)", "My_Scene__1_"},
                                           {"forest-v2_final", "forest-v2_final"},
                                           {"caf\u00e9.night", "caf__night"},
                                           {"", ""}})
        EXPECT_EQ(nvx::immersive::sanitizedName(c.in), c.out) << c.in.toStdString();
}

TEST_F(Immersive, WithoutModelsTheScreenAsksForOne) {
    EXPECT_EQ(text("immersiveTitle"), "Immersive Assets");
    EXPECT_TRUE(visible("noAssetsLabel"));
    EXPECT_EQ(text("noAssetsLabel"), "No immersive assets found, please add");
    EXPECT_EQ(text("addAssetEmptyButton"), "Add Asset");
    EXPECT_TRUE(cards().empty());
    EXPECT_TRUE(model()->docsUrl().endsWith("/docs/features/immersive-space"))
        << model()->docsUrl().toStdString();
    // "Add Asset" opens the same dialog as the header's add button; "Cancel" closes it.
    click("addAssetEmptyButton");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetTypeDialog"); }));
    EXPECT_EQ(find("assetTypeDialog")->property("title").toString(), "Select Asset Type");
    click("assetTypeCancel");
    EXPECT_TRUE(runUntil([] { return !dialogOpen("assetTypeDialog"); }));
    EXPECT_TRUE(picks.asked.empty());
}

TEST_F(Immersive, AGlbFileIsCopiedListedAndSwitchedOnAndOffWithTheStoredList) {
    const fs::path picked = env->root() / "downloads" / "My Scene (1).glb";
    write(picked, "glTF binary");
    picks.answers.push_back(QString::fromStdString(picked.string()));
    click("addAssetButton");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetTypeDialog"); }));
    click("assetTypeGlb");
    EXPECT_EQ(picks.asked, std::vector<QString>{"file:glb"});
    EXPECT_FALSE(dialogOpen("assetTypeDialog"));
    // The suggestion has every space and bracket made "_"; accepted as it is.
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
    EXPECT_EQ(text("assetNameField"), "My_Scene__1_");
    click("assetNameOk");
    ASSERT_TRUE(runUntil([] { return !cards().empty(); }));

    const fs::path copy = assets() / "My_Scene__1_" / "My Scene (1).glb";
    EXPECT_EQ(read(copy), "glTF binary");
    EXPECT_EQ(read(picked), "glTF binary");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "File added successfully");
    auto list = cards();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "My_Scene__1_");
    EXPECT_EQ(list[0].fileName, "My Scene (1).glb");
    EXPECT_EQ(list[0].path.toStdString(), copy.string());
    EXPECT_FALSE(list[0].on);
    EXPECT_FALSE(visible("noAssetsLabel"));
    EXPECT_TRUE(stored().isEmpty());

    // On: the renderer's list and the stored list hold it; a second switch-on adds nothing.
    toggle(0);
    const nn::ImmersiveAsset asset{"My_Scene__1_", copy.string()};
    EXPECT_EQ(arSpace().immersiveAssets.value(), std::vector<nn::ImmersiveAsset>{asset});
    EXPECT_EQ(storedPaths(), QStringList{QString::fromStdString(copy.string())});
    EXPECT_TRUE(cards()[0].on);
    model()->setEnabled("Other name", QString::fromStdString(copy.string()), true);
    EXPECT_EQ(arSpace().immersiveAssets.value().size(), 1u);

    // Off: every entry of that path goes, whatever its name.
    arSpace().immersiveAssets.set({asset, nn::ImmersiveAsset{"renamed", copy.string()}});
    EXPECT_TRUE(cards()[0].on);
    toggle(0);
    EXPECT_TRUE(arSpace().immersiveAssets.value().empty());
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(cards()[0].on);
    EXPECT_TRUE(fs::exists(copy)) << "switching off deletes nothing";
}

// The picker offers extensions in any case; what it adds is also listed.
TEST_F(Immersive, AFileWithAnUpperCaseExtensionIsListedOnceAdded) {
    const fs::path picked = env->root() / "downloads" / "Scene.GLB";
    write(picked, "glTF binary");
    picks.answers.push_back(QString::fromStdString(picked.string()));
    click("addAssetButton");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetTypeDialog"); }));
    click("assetTypeGlb");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
    click("assetNameOk");
    ASSERT_TRUE(runUntil([] { return !notices.empty(); }));
    EXPECT_EQ(notices[0].text, "File added successfully");
    ASSERT_TRUE(runUntil([] { return !cards().empty(); })) << "added, and no card";
    EXPECT_EQ(cards()[0].fileName, "Scene.glb");
    EXPECT_EQ(read(assets() / "Scene" / "Scene.glb"), "glTF binary");
}

TEST_F(Immersive, TheNamePromptChecksItsRulesInOrderOnOk) {
    fs::create_directories(assets() / "Taken");
    const fs::path picked = env->root() / "scene.glb";
    write(picked, "glb");
    picks.answers.push_back(QString::fromStdString(picked.string()));
    click("addAssetButton");
    click("assetTypeGlb");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
    EXPECT_EQ(find("assetNameDialog")->property("title").toString(), "Enter Asset Name");
    EXPECT_EQ(find("assetNameField")->property("placeholderText").toString(),
              "Enter a unique name for this asset");
    EXPECT_FALSE(visible("assetNameError"));
    struct Case {
        QString typed, message;
    };
    for (const Case& c : std::vector<Case>{
             {"", "Asset name is required"},
             {"my scene", "Spaces are not allowed in asset names."},
             {" ", "Spaces are not allowed in asset names."},
             {"scene.v2", "Invalid asset name. Only letters, numbers, underscores, and hyphens are allowed."},
             {"sc\u00e9ne",
              "Invalid asset name. Only letters, numbers, underscores, and hyphens are allowed."},
             {"../up", "Invalid asset name. Only letters, numbers, underscores, and hyphens are allowed."},
             {"Taken", "An asset with this name already exists. Please choose a different name."},
         }) {
        find("assetNameField")->setProperty("text", c.typed);
        click("assetNameOk");
        EXPECT_TRUE(dialogOpen("assetNameDialog")) << c.typed.toStdString();
        EXPECT_EQ(text("assetNameError"), c.message) << c.typed.toStdString();
        EXPECT_TRUE(visible("assetNameError"));
    }
    EXPECT_EQ(fs::directory_iterator(assets()) != fs::directory_iterator(), true);
    // "Cancel": no name, nothing copied.
    click("assetNameCancel");
    EXPECT_TRUE(runUntil([] { return !dialogOpen("assetNameDialog"); }));
    settle(50ms);
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(assets()))
        folders.push_back(entry.path().filename().string());
    EXPECT_EQ(folders, std::vector<std::string>{"Taken"});
    EXPECT_TRUE(notices.empty());

    // A name typed with a different letter case follows the file system: here it is free.
    picks.answers.push_back(QString::fromStdString(picked.string()));
    click("addAssetButton");
    click("assetTypeGlb");
    typeName("taken");
    ASSERT_TRUE(runUntil([] { return !notices.empty(); }));
    EXPECT_EQ(notices.back().text, "File added successfully");
    EXPECT_TRUE(fs::exists(assets() / "taken" / "scene.glb"));
}

TEST_F(Immersive, BadPicksAreRefusedWithTheirNoticeAndLoseNothing) {
    // An environment that is there and switched on before.
    const fs::path keep = env->root() / "keep.glb";
    write(keep, "keep");
    add("assetTypeGlb", keep, "keep");
    ASSERT_EQ(cards().size(), 1u);
    toggle(0);
    const QStringList before = stored();
    ASSERT_EQ(before.size(), 1);
    notices.clear();

    const fs::path onlyGlb = env->root() / "only-glb";
    write(onlyGlb / "model.glb", "glb");
    write(onlyGlb / "nested" / "model.gltf", "{}");  // not its own entry
    const fs::path damaged = env->root() / "damaged.zip";
    write(damaged, std::string("PK\x03\x04", 4) + "not really an archive");
    const fs::path truncated = env->root() / "truncated.zip";
    makeZip(truncated, {{"scene/model.gltf", std::string(4000, 'g')}});
    {
        std::string bytes = read(truncated);
        write(truncated, bytes.substr(0, bytes.size() - 30));
    }
    struct Case {
        QString entry;
        fs::path picked;
        QString name;  // typed when the prompt comes
        QString notice;
    };
    for (const Case& c : std::vector<Case>{
             {"assetTypeGlb", env->root() / "missing.glb", "", "Selected file does not exist"},
             {"assetTypeZip", env->root(), "", "Selected file does not exist"},
             {"assetTypeFolder", env->root() / "missing", "", "Selected directory does not exist"},
             {"assetTypeFolder", keep, "", "Selected directory does not exist"},
             {"assetTypeFolder", onlyGlb, "", "No .gltf file found in the selected folder"},
             {"assetTypeZip", damaged, "broken", "Exception: "},
             {"assetTypeZip", truncated, "broken", "Exception: "},
         }) {
        SCOPED_TRACE(c.picked.string());
        notices.clear();
        picks.answers.push_back(QString::fromStdString(c.picked.string()));
        click("addAssetButton");
        click(c.entry);
        if (!c.name.isEmpty()) typeName(c.name);
        ASSERT_TRUE(runUntil([] { return !notices.empty(); }));
        settle(50ms);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, "error");
        EXPECT_TRUE(notices[0].text.startsWith(c.notice)) << notices[0].text.toStdString();
        EXPECT_FALSE(dialogOpen("assetNameDialog"));
        // Nothing half-made stays, and what was there is untouched.
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator(assets()))
            folders.push_back(entry.path().filename().string());
        EXPECT_EQ(folders, std::vector<std::string>{"keep"});
        EXPECT_EQ(read(assets() / "keep" / "keep.glb"), "keep");
        EXPECT_EQ(stored(), before);
        ASSERT_EQ(cards().size(), 1u);
        EXPECT_TRUE(cards()[0].on);
    }
    // A cancelled pick does nothing at all.
    notices.clear();
    picks.answers.push_back("");
    click("addAssetButton");
    click("assetTypeGlb");
    settle(50ms);
    EXPECT_TRUE(notices.empty());
    EXPECT_FALSE(dialogOpen("assetNameDialog"));
}

TEST_F(Immersive, AnArchiveIsExtractedOnlyInsideItsFolder) {
    const fs::path archive = env->root() / "pack.zip";
    makeZip(archive, {
                         {"scene/", "", ZipEntry::Folder},
                         {"scene/model.gltf", "{\"asset\":{}}"},
                         {"scene/model.bin", "bin"},
                         {"scene/textures/", "", ZipEntry::Folder},
                         {"scene/textures/empty.png", ""},
                         {"../climbed.gltf", "out"},
                         {"scene/../../climbed2.gltf", "out"},
                         {(env->root() / "absolute.gltf").string(), "out"},
                         {"scene/link.gltf", "/etc/passwd", ZipEntry::Link},
                         {"./top.glb", "top"},
                     });
    add("assetTypeZip", archive, "pack");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "File added successfully");
    const fs::path folder = assets() / "pack";
    EXPECT_EQ(read(folder / "scene" / "model.gltf"), "{\"asset\":{}}");
    EXPECT_EQ(read(folder / "scene" / "model.bin"), "bin");
    EXPECT_TRUE(fs::is_regular_file(folder / "scene" / "textures" / "empty.png"));
    EXPECT_EQ(fs::file_size(folder / "scene" / "textures" / "empty.png"), 0u);
    EXPECT_EQ(read(folder / "top.glb"), "top");
    EXPECT_FALSE(fs::exists(folder / "scene" / "link.gltf"));
    EXPECT_FALSE(fs::exists(assets() / "climbed.gltf"));
    EXPECT_FALSE(fs::exists(folder / "climbed.gltf"));
    EXPECT_FALSE(fs::exists(assets() / "climbed2.gltf"));
    EXPECT_FALSE(fs::exists(env->root() / "absolute.gltf"));
    EXPECT_FALSE(fs::exists(folder / "pack.zip")) << "the archive itself is not kept";
    // The model in the archive's own top folder is listed under that folder's name.
    auto list = cards();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "scene");
    EXPECT_EQ(list[0].fileName, "model.gltf");
    EXPECT_EQ(list[1].name, "pack");
    EXPECT_EQ(list[1].fileName, "top.glb");

    // An archive whose name ends in upper case is copied as it is.
    const fs::path upper = env->root() / "PACK.ZIP";
    makeZip(upper, {{"model.glb", "glb"}});
    add("assetTypeZip", upper, "upper");
    EXPECT_TRUE(fs::is_regular_file(assets() / "upper" / "PACK.ZIP"));
    EXPECT_FALSE(fs::exists(assets() / "upper" / "model.glb"));
    EXPECT_EQ(cards().size(), 2u);
}

// Bytes that deflate cannot shrink.
std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

// An archive whose directory says its one entry holds 16 bytes, though it inflates to `size`.
void makeLyingZip(const fs::path& file, std::size_t size) {
    makeZip(file, {{"scene/big.bin", std::string(size, '\0')}});
    std::string bytes = read(file);
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    const std::size_t local = bytes.find(std::string("PK\x03\x04", 4));
    const std::size_t central = bytes.find(std::string("PK\x01\x02", 4));
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    put32(local + 22, 16);    // the local header's uncompressed size
    put32(central + 24, 16);  // the directory's
    write(file, bytes);
}

// Archive bombs, each past a limit the test sets small: refused with the reason in the red
// notice, before anything stays on the disk; one exactly at its limit is taken.
TEST_F(Immersive, AnArchivePastItsLimitsIsRefusedWithItsReasonAndLeavesNothing) {
    const fs::path keep = env->root() / "keep.glb";
    write(keep, "keep");
    add("assetTypeGlb", keep, "keep");
    constexpr std::uint64_t MiB = 1 << 20;
    std::vector<ZipEntry> many;
    many.reserve(41);
    for (int i = 0; i < 41; ++i) many.push_back({"scene/part" + std::to_string(i) + ".bin", "x"});
    struct Case {
        const char* label;
        nvx::immersive::ArchiveLimits limits;
        std::vector<ZipEntry> entries;  // none: the lying archive
        QString reason;
    };
    const Case cases[] = {
        {"size",
         {MiB, 100'000, 1000},
         {{"scene/model.gltf", "{}"},
          {"scene/a.bin", noise(600 << 10, 1)},
          {"scene/b.bin", noise(600 << 10, 2)}},
         "Exception: The archive was not imported: it takes 1.2 MiB when extracted, more than the 1.0 MiB "
         "allowed"},
        {"entries",
         {4ull << 30, 40, 1000},
         many,
         "Exception: The archive was not imported: it holds 41 entries, more than the 40 allowed"},
        {"ratio",
         {4ull << 30, 100'000, 100},
         {{"scene/model.gltf", "{}"}, {"scene/zeros.bin", std::string(MiB, '\0')}},
         "Exception: The archive was not imported: its entry scene/zeros.bin expands more than 100 times"},
        {"lying", {}, {}, "Exception: Damaged archive entry scene/big.bin: longer than it says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path archive = env->root() / (std::string(c.label) + ".zip");
        if (c.entries.empty())
            makeLyingZip(archive, 4 * MiB);
        else
            makeZip(archive, c.entries);
        nvx::immersive::setArchiveLimits(c.limits);
        notices.clear();
        add("assetTypeZip", archive, "bomb");
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, "error");
        EXPECT_TRUE(notices[0].text.startsWith(c.reason)) << notices[0].text.toStdString();
        std::vector<std::string> folders;
        for (const auto& entry : fs::directory_iterator(assets()))
            folders.push_back(entry.path().filename().string());
        EXPECT_EQ(folders, std::vector<std::string>{"keep"});
        EXPECT_EQ(cards().size(), 1u);
    }

    // Exactly at each limit: extracted.
    nvx::immersive::setArchiveLimits({MiB, 3, 1000});
    const fs::path fits = env->root() / "fits.zip";
    makeZip(
        fits,
        {{"scene/", "", ZipEntry::Folder}, {"scene/model.gltf", "{}"}, {"scene/a.bin", noise(MiB - 2, 3)}});
    notices.clear();
    add("assetTypeZip", fits, "fits");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "File added successfully");
    EXPECT_EQ(read(assets() / "fits" / "scene" / "a.bin"), noise(MiB - 2, 3));
    EXPECT_EQ(cards().size(), 2u);
}

TEST_F(Immersive, AGltfFolderIsCopiedWithItsSubfoldersButNotItsLinks) {
    const fs::path source = env->root() / "Forest Scene";
    write(source / "forest.gltf", "{}");
    write(source / "forest.bin", "bin");
    write(source / "textures" / "bark.png", "png");
    write(env->root() / "secret.txt", "secret");
    fs::create_symlink(env->root() / "secret.txt", source / "secret.txt");
    fs::create_directory_symlink(env->root(), source / "everything");
    add("assetTypeFolder", source, "Forest_Scene");
    EXPECT_EQ(picks.asked, std::vector<QString>{"folder"});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Folder added successfully");
    const fs::path folder = assets() / "Forest_Scene";
    EXPECT_EQ(read(folder / "forest.gltf"), "{}");
    EXPECT_EQ(read(folder / "textures" / "bark.png"), "png");
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "secret.txt")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "everything")));
    auto list = cards();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Forest_Scene");
    EXPECT_EQ(list[0].fileName, "forest.gltf");

    // A model whose extension is in upper case passes the check and is copied, but not listed.
    const fs::path upper = env->root() / "upper";
    write(upper / "MODEL.GLTF", "{}");
    add("assetTypeFolder", upper, "upper");
    EXPECT_TRUE(fs::exists(assets() / "upper" / "MODEL.GLTF"));
    EXPECT_EQ(cards().size(), 1u);

    // The assets folder itself, picked: copied without copying its copy again.
    add("assetTypeFolder", assets() / "Forest_Scene", "again");
    EXPECT_EQ(read(assets() / "again" / "forest.gltf"), "{}");
    EXPECT_EQ(cards().size(), 2u);
}

TEST_F(Immersive, TheChosenEnvironmentsOutliveARestartAndVanishedOnesAreDropped) {
    const fs::path a = env->root() / "a.glb";
    const fs::path b = env->root() / "b.glb";
    write(a, "a");
    write(b, "b");
    add("assetTypeGlb", a, "alpha");
    add("assetTypeGlb", b, "beta");
    ASSERT_EQ(cards().size(), 2u);
    toggle(1);
    toggle(0);
    const std::vector<nn::ImmersiveAsset> chosen{{"beta", (assets() / "beta" / "b.glb").string()},
                                                 {"alpha", (assets() / "alpha" / "a.glb").string()}};
    EXPECT_EQ(arSpace().immersiveAssets.value(), chosen);

    restartServices();
    EXPECT_EQ(arSpace().immersiveAssets.value(), chosen);
    auto list = cards();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].on && list[1].on);

    // Deleted by hand in the file browser: gone from the list after a refresh, from the
    // chosen ones at the next start.
    fs::remove_all(assets() / "beta");
    EXPECT_EQ(cards().size(), 2u) << "the disk is read again only on refresh";
    click("refreshAssetsButton");
    ASSERT_EQ(cards().size(), 1u);
    EXPECT_EQ(cards()[0].name, "alpha");
    restartServices();
    EXPECT_EQ(arSpace().immersiveAssets.value(), std::vector<nn::ImmersiveAsset>{chosen[1]});
    EXPECT_EQ(storedPaths(), QStringList{QString::fromStdString(chosen[1].path)});
}

TEST_F(Immersive, ManageAssetsOpensTheAssetsFolderMadeWhenMissing) {
    const QString folder = QString::fromStdString(assets().string());
    ASSERT_FALSE(fs::exists(assets()));
    for (bool works : {true, false}) {
        openerWorks = works;
        notices.clear();
        click("addAssetButton");
        ASSERT_TRUE(runUntil([] { return dialogOpen("assetTypeDialog"); }));
        click("assetTypeManage");
        EXPECT_FALSE(dialogOpen("assetTypeDialog"));
        ASSERT_TRUE(runUntil([&] { return opened.size() == (works ? 1u : 2u); }));
        EXPECT_EQ(opened.back(), folder);
        EXPECT_TRUE(fs::is_directory(assets()));
        settle(50ms);
        if (works) {
            EXPECT_TRUE(notices.empty());
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].text, "Failed to open folder: " + folder);
        }
    }
    EXPECT_TRUE(picks.asked.empty());
}

// The app's own picker: it opens in the home folder and lists the files of the extension asked
// for in any letter case (nothing else but folders); a click on a folder enters it, "Open" hands
// the chosen file back, "Select Folder" the folder shown, "Cancel" nothing.
TEST_F(Immersive, TheScreensPickerListsWhatFitsAndHandsBackThePathOrNothing) {
    auto scripted = [](nvx::ManageEnvironmentModel&) { return std::make_unique<ScriptedPicker>(picks); };
    nvx::ManageEnvironmentModel::setPickerFactory({});
    closeScreen();
    open();
    const fs::path home = env->root() / "home";
    write(home / "PICKED.GLB", "glb");
    write(home / "notes.txt", "txt");
    write(home / "Picked Folder" / "scene.gltf", "{}");
    auto shown = [](const QString& name) { return find("pickerEntry_" + name) != nullptr; };
    auto start = [&](const char* entry) {
        click("addAssetButton");
        click(entry);
        ASSERT_TRUE(runUntil([] { return dialogOpen("assetFilePicker"); }));
        ASSERT_TRUE(runUntil([&] { return shown("Picked Folder"); }));
        EXPECT_EQ(text("pickerFolder"), QString::fromStdString(home.string()));
    };
    // Cancelled: nothing follows.
    start("assetTypeGlb");
    EXPECT_TRUE(shown("PICKED.GLB"));
    EXPECT_FALSE(shown("notes.txt"));
    click("pickerCancel");
    settle(50ms);
    EXPECT_FALSE(dialogOpen("assetFilePicker"));
    EXPECT_FALSE(dialogOpen("assetNameDialog"));

    start("assetTypeGlb");
    click("pickerEntry_PICKED.GLB");
    click("pickerOpen");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
    EXPECT_EQ(text("assetNameField"), "PICKED");
    click("assetNameOk");
    ASSERT_TRUE(runUntil([] { return !notices.empty(); }));
    EXPECT_EQ(notices.back().text, "File added successfully");

    start("assetTypeFolder");
    EXPECT_FALSE(shown("PICKED.GLB")) << "a folder pick shows no files but models";
    click("pickerEntry_Picked Folder");
    ASSERT_TRUE(runUntil([&] { return shown("scene.gltf"); }));
    click("pickerOpen");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
    EXPECT_EQ(text("assetNameField"), "Picked_Folder");
    click("assetNameOk");
    ASSERT_TRUE(runUntil([] { return notices.size() == 2; }));
    EXPECT_EQ(notices.back().text, "Folder added successfully");
    // The list is read again after the notice, without waiting for it. (The .GLB copy is not
    // among the cards: the list takes the model extensions in lower case only.)
    EXPECT_TRUE(runUntil(
        [] {
            const auto list = cards();
            return std::any_of(list.begin(), list.end(),
                               [](const Card& c) { return c.name == "Picked_Folder"; });
        },
        30s))
        << cards().size();
    nvx::ManageEnvironmentModel::setPickerFactory(scripted);
}

TEST_F(Immersive, AnAdditionWaitingOnTheScreenEndsWhenTheScreenGoes) {
    const fs::path picked = env->root() / "late.glb";
    write(picked, "late");
    picks.answers.push_back(QString::fromStdString(picked.string()));
    click("addAssetButton");
    click("assetTypeGlb");
    ASSERT_TRUE(runUntil([] { return dialogOpen("assetNameDialog"); }));
    closeScreen();
    settle(50ms);
    EXPECT_FALSE(fs::exists(assets() / "late"));
    EXPECT_TRUE(notices.empty());
}

#else

TEST_F(Immersive, TwoEnvironmentsUnderXvfb) {
    const fs::path a = env->root() / "Mountain Lake.glb";
    const fs::path forest = env->root() / "forest";
    write(a, "glb");
    write(forest / "forest.gltf", "{}");
    add("assetTypeGlb", a, "Mountain_Lake");
    add("assetTypeFolder", forest, "Forest");
    ASSERT_EQ(cards().size(), 2u);
    toggle(1);
    EXPECT_EQ(cards()[0].name, "Forest");
    EXPECT_TRUE(cards()[0].on == false && cards()[1].on);
    settle(800ms);  // the notices and transitions end

    fs::create_directories(NV_SCREENSHOT_DIR);
    const fs::path png = fs::path(NV_SCREENSHOT_DIR) / "nuvik_xr_immersive_environments.png";
    QImage image = window->grabWindow();
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    // The two cards are drawn where their items are: the name's white text on the card.
    for (int i = 0; i < 2; ++i) {
        auto* card = qobject_cast<QQuickItem*>(find("assetCard" + QString::number(i)));
        ASSERT_NE(card, nullptr);
        const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        EXPECT_GT(box.height(), 40);
        int bright = 0;
        for (int y = int(box.top()); y < int(box.bottom()); ++y)
            for (int xPos = int(box.left()); xPos < int(box.left() + box.width() / 2); ++xPos)
                if (QColor(image.pixel(xPos, y)).lightness() > 230) ++bright;
        EXPECT_GT(bright, 30) << "card " << i << " shows no text";
    }
    // The root window as the X server shows it.
    const auto shot =
        testsupport::take_root_shot(*x, fs::path(NV_SCREENSHOT_DIR) / "nuvik_xr_immersive_root.ppm");
    EXPECT_FALSE(shot.empty());

    // A refused archive: its reason in the red notice, over the unchanged list.
    const fs::path bomb = env->root() / "bomb.zip";
    makeZip(bomb, {{"scene/model.gltf", "{}"}, {"scene/zeros.bin", std::string(1 << 20, '\0')}});
    nvx::immersive::setArchiveLimits({std::uint64_t(4) << 30, 100'000, 100});
    keepNotices = true;
    add("assetTypeZip", bomb, "bomb");
    keepNotices = false;
    ASSERT_EQ(notices.back().kind, "error");
    EXPECT_FALSE(fs::exists(assets() / "bomb"));
    EXPECT_EQ(cards().size(), 2u);
    // It shows once the earlier green one has gone.
    QImage refused;
    auto redAtTheBottom = [&] {
        refused = window->grabWindow();
        int red = 0;
        for (int y = refused.height() * 3 / 4; y < refused.height(); ++y)
            for (int xPos = 0; xPos < refused.width(); ++xPos) {
                const QColor pixel(refused.pixel(xPos, y));
                if (pixel.red() > 150 && pixel.green() < 90 && pixel.blue() < 90) ++red;
            }
        return red > 2000;
    };
    EXPECT_TRUE(runUntil(redAtTheBottom)) << "no red notice at the bottom of the window";
    settle(400ms);  // its entry transition ends
    refused = window->grabWindow();
    ASSERT_TRUE(refused.save(
        QString::fromStdString((fs::path(NV_SCREENSHOT_DIR) / "nuvik_xr_immersive_refused.png").string())));
}

#endif

}  // namespace
