// The VRto3D driver's configuration file: where it lives, its written form, loading with
// defaults and type checks, the merge of a save, reset, and what happens to files we cannot read.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

#include "gamemode/vrto3d_json_manager.hpp"
#include "qt_test_app.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using nvx::Vrto3dConfig;
using nvx::Vrto3dJsonManager;
using nvx::Vrto3dUserSetting;
namespace vrjson = nvx::vrjson;
using Value = vrjson::Value;

template <class T>
QCoro::Task<> settle(QCoro::Task<T> task, std::optional<T>* out, std::exception_ptr* error, bool* done) {
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
QCoro::Task<> settle(QCoro::Task<> task, std::optional<bool>* out, std::exception_ptr* error, bool* done) {
    try {
        co_await std::move(task);
        out->emplace(true);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

// Runs the task to its end on the event loop; rethrows what it threw.
template <class T>
T await(QCoro::Task<T> task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> out;
    std::exception_ptr error;
    bool done = false;
    auto settled = settle(std::move(task), &out, &error, &done);
    if (!nvx::testing::runUntil([&done] { return done; })) throw std::runtime_error("the task did not end");
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*out);
}

const char* const kTemplate = R"({
    "window_width": 1920,
    "window_height": 1080,
    "render_width": 1920,
    "render_height": 1080,
    "hmd_height": 1.0,
    "hmd_x": 0.0,
    "hmd_y": 0.0,
    "hmd_yaw": 0.0,
    "aspect_ratio": 1.77778,
    "fov": 90.0,
    "depth": 0.4,
    "convergence": 4.0,
    "async_enable": false,
    "disable_hotkeys": false,
    "tab_enable": false,
    "framepack_offset": 0,
    "reverse_enable": false,
    "vd_fsbs_hack": false,
    "dash_enable": false,
    "auto_focus": true,
    "display_latency": 0.011,
    "display_frequency": 60.0,
    "pitch_enable": false,
    "yaw_enable": false,
    "use_open_track": true,
    "open_track_port": PORT,
    "pose_reset_key": "VK_NUMPAD7",
    "ctrl_toggle_key": "XINPUT_GAMEPAD_RIGHT_THUMB",
    "ctrl_toggle_type": "toggle",
    "pitch_radius": 0.0,
    "ctrl_deadzone": 0.05,
    "ctrl_sensitivity": 1.0,
    "user_settings": [
        {
            "user_load_key": "VK_NUMPAD1",
            "user_store_key": "VK_NUMPAD4",
            "user_key_type": "switch",
            "user_depth": 0.4,
            "user_convergence": 4.0
        },
        {
            "user_load_key": "XINPUT_GAMEPAD_GUIDE",
            "user_store_key": "VK_NUMPAD5",
            "user_key_type": "toggle",
            "user_depth": 0.1,
            "user_convergence": 4.0
        },
        {
            "user_load_key": "VK_NUMPAD3",
            "user_store_key": "VK_NUMPAD6",
            "user_key_type": "hold",
            "user_depth": 0.25,
            "user_convergence": 4.0
        }
    ]
})";

std::string templateText(int port) {
    std::string text = kTemplate;
    text.replace(text.find("PORT"), 4, std::to_string(port));
    return text;
}

struct Vrto3dFile : ::testing::Test {
    testsupport::TempEnv env;
    QString folder = QString::fromStdString((env.root() / "vrto3d").string());
    Vrto3dJsonManager manager{folder};

    void SetUp() override { QDir().mkpath(folder); }

    std::string read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return "<absent>";
        return file.readAll().toStdString();
    }
    std::string file() { return read(manager.filePath()); }
    void write(const std::string& text) {
        QFile out(manager.filePath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    vrjson::Object document() { return std::get<vrjson::Object>(vrjson::parse(file()).data); }
    std::string templateWithUserSettings(const std::string& json) {
        std::string text = templateText(4242);
        return text.substr(0, text.find("\"user_settings\": ")) + "\"user_settings\": " + json + "\n}";
    }
    // The template with one member's JSON text replaced (or dropped, for an empty value).
    std::string templateWith(const std::string& key, const std::string& value) {
        std::string text = templateText(4242);
        auto at = text.find("\"" + key + "\": ");
        auto end = text.find('\n', at);
        if (value.empty()) {  // for members followed by others
            auto start = text.rfind('\n', at);
            text.erase(start, end - start);
        } else {
            bool comma = text[end - 1] == ',';
            text.replace(at, end - at, "\"" + key + "\": " + value + (comma ? "," : ""));
        }
        return text;
    }
    Vrto3dConfig load() { return await(manager.loadCompleteConfigFromJson()); }
};

TEST_F(Vrto3dFile, ResetWritesTheTemplateInItsWrittenForm) {
    await(manager.resetToDefaults());
    EXPECT_EQ(file(), templateText(4242));
}

TEST_F(Vrto3dFile, InitMakesTheFolderUnderDocumentsMyGames) {
    Vrto3dJsonManager fresh;
    await(fresh.init());
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(documents.startsWith(QString::fromStdString(env.root().string())));
    EXPECT_EQ(fresh.folder(), QDir::toNativeSeparators(documents + "/My Games/vrto3d"));
    EXPECT_TRUE(QFileInfo(fresh.folder()).isDir());
}

TEST_F(Vrto3dFile, InitFailsWhenAFileStandsWhereTheFolderGoes) {
    QFile blocker(folder + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Vrto3dJsonManager manager2(folder + "/blocked/vrto3d");
    auto task = manager2.init();
    EXPECT_THROW(await(std::move(task)), std::runtime_error);
}

TEST_F(Vrto3dFile, NoFileLoadsEveryDefaultAndNoUserSettingsThenASaveWritesAllKeys) {
    Vrto3dConfig config = load();
    EXPECT_FALSE(manager.lastReadProblem());
    EXPECT_EQ(config.window_width, 1920);
    EXPECT_EQ(config.aspect_ratio, 1.77778);
    EXPECT_EQ(config.depth, 0.4);
    EXPECT_EQ(config.auto_focus, true);
    EXPECT_EQ(config.use_open_track, true);
    EXPECT_EQ(config.open_track_port, 4242);
    EXPECT_EQ(config.pose_reset_key, "VK_NUMPAD7");
    EXPECT_EQ(config.ctrl_toggle_type, "toggle");
    EXPECT_TRUE(config.user_settings.empty());
    EXPECT_EQ(file(), "<absent>");  // loading writes nothing

    config.fov = 100.5;
    config.framepack_offset = 0;
    await(manager.saveParamsToJson(config));
    std::string expected = templateWith("fov", "100.5");
    expected.replace(expected.find("\"user_settings\": ["), std::string::npos, "\"user_settings\": []\n}");
    EXPECT_EQ(file(), expected);
}

TEST_F(Vrto3dFile, AnUnparsableFileLoadsAsDefaultsSaysWhyAndIsKeptAsideBeforeItIsReplaced) {
    const std::string broken = "{\n    \"window_width\": 1280,\n    \"fov\": 90.0,,\n}";
    write(broken);
    Vrto3dConfig config = load();
    EXPECT_EQ(config.window_width, 1920);
    ASSERT_TRUE(manager.lastReadProblem());
    EXPECT_TRUE(manager.lastReadProblem()->contains("is not valid JSON"))
        << manager.lastReadProblem()->toStdString();
    EXPECT_TRUE(manager.lastReadProblem()->contains("line 3")) << manager.lastReadProblem()->toStdString();
    EXPECT_EQ(file(), broken);  // reading never changes it

    await(manager.saveParamsToJson(config));
    EXPECT_EQ(read(folder + "/default_config.json.bad"), broken);
    EXPECT_EQ(document().find("window_width")->data, Value(std::int64_t{1920}).data);
    load();
    EXPECT_FALSE(manager.lastReadProblem());
}

TEST_F(Vrto3dFile, ATopLevelThatIsNotAnObjectCountsAsUnreadable) {
    for (const std::string text : {"[1, 2]", "\"text\"", "", "\xEF\xBB\xBF"}) {
        write(text);
        EXPECT_EQ(load().fov, 90.0) << text;
        EXPECT_TRUE(manager.lastReadProblem()) << text;
    }
    // A byte-order mark before an object is no fault.
    write("\xEF\xBB\xBF{\"fov\": 75.0}");
    EXPECT_EQ(load().fov, 75.0);
    EXPECT_FALSE(manager.lastReadProblem());
}

TEST_F(Vrto3dFile, ResetKeepsAnUnreadableFileAside) {
    write("not json");
    await(manager.resetToDefaults());
    EXPECT_EQ(read(folder + "/default_config.json.bad"), "not json");
    EXPECT_EQ(file(), templateText(4242));
}

TEST_F(Vrto3dFile, MembersOfTheWrongTypeFailTheLoadWithTheKeyNamed) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"fov", "90", "`fov` holds an integer where a real number is expected"},
        {"window_width", "1920.0", "`window_width` holds a real number where an integer is expected"},
        {"auto_focus", "null", "`auto_focus` holds null where a boolean is expected"},
        {"pose_reset_key", "7", "`pose_reset_key` holds an integer where a string is expected"},
        {"open_track_port", "\"4242\"", "`open_track_port` holds a string where an integer is expected"},
        {"user_settings", "{}", "`user_settings` holds an object where an array is expected"},
        {"user_settings", "[3]", "`user_settings[0]` holds an integer where an object is expected"},
        {"user_settings", "[{}, {\"user_depth\": \"deep\"}]",
         "`user_settings[1].user_depth` holds a string where a real number is expected"},
        {"user_settings", "[{\"user_key_type\": true}]",
         "`user_settings[0].user_key_type` holds a boolean where a string is expected"},
    };
    for (const auto& [key, value, message] : cases) {
        write(key == "user_settings" ? templateWithUserSettings(value) : templateWith(key, value));
        auto task = manager.loadCompleteConfigFromJson();
        try {
            await(std::move(task));
            ADD_FAILURE() << key << " = " << value << " loaded";
        } catch (const vrjson::TypeError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST_F(Vrto3dFile, WellTypedMembersLoadAsTheyStand) {
    write(templateWith("fov", "90.5"));
    EXPECT_EQ(load().fov, 90.5);
    write(templateWithUserSettings("[{\"user_depth\": 1, \"user_load_key\": null}, {}]"));
    Vrto3dConfig config = load();
    ASSERT_EQ(config.user_settings.size(), 2u);
    EXPECT_EQ(config.user_settings[0],
              (Vrto3dUserSetting{std::nullopt, std::nullopt, std::nullopt, 1.0, std::nullopt}));
    EXPECT_EQ(config.user_settings[1], Vrto3dUserSetting{});
    write(templateWith("fov", ""));  // absent: the template's
    EXPECT_EQ(load().fov, 90.0);
    write(templateText(4242));
    ASSERT_EQ(load().user_settings.size(), 3u);
    EXPECT_EQ(load().user_settings[1],
              (Vrto3dUserSetting{"XINPUT_GAMEPAD_GUIDE", "VK_NUMPAD5", "toggle", 0.1, 4.0}));
}

TEST_F(Vrto3dFile, ASaveKeepsTheFilesValueWhereTheEditIsEmpty) {
    write(templateWith("window_width", "2560"));
    Vrto3dConfig edited = load();
    edited.window_width.reset();
    edited.pose_reset_key.reset();
    edited.depth = 0.5;
    await(manager.saveParamsToJson(edited));
    vrjson::Object saved = document();
    EXPECT_EQ(saved.find("window_width")->data, Value(std::int64_t{2560}).data);
    EXPECT_EQ(saved.find("pose_reset_key")->data, Value("VK_NUMPAD7").data);
    EXPECT_EQ(saved.find("depth")->data, Value(0.5).data);

    // A member the file lacks and the edit leaves empty takes the template's value.
    write(templateWith("depth", ""));
    edited.depth.reset();
    await(manager.saveParamsToJson(edited));
    EXPECT_EQ(document().find("depth")->data, Value(0.4).data);
}

TEST_F(Vrto3dFile, FramepackOffsetAndUserSettingsAreWhatTheSaveGives) {
    write(templateWith("framepack_offset", "2"));
    Vrto3dConfig edited = load();
    EXPECT_EQ(edited.framepack_offset, 2);
    edited.framepack_offset = 0;
    edited.user_settings = {{std::nullopt, "VK_NUMPAD6", "hold", std::nullopt, 1e-7}};
    await(manager.saveParamsToJson(edited));
    EXPECT_EQ(document().find("framepack_offset")->data, Value(std::int64_t{0}).data);
    const std::string text = file();
    EXPECT_NE(text.find(R"("user_settings": [
        {
            "user_convergence": 1e-7,
            "user_depth": null,
            "user_key_type": "hold",
            "user_load_key": null,
            "user_store_key": "VK_NUMPAD6"
        }
    ]
})"),
              std::string::npos)
        << text;
    edited.user_settings.clear();
    await(manager.saveParamsToJson(edited));
    EXPECT_NE(file().find("\"user_settings\": []\n}"), std::string::npos);
}

TEST_F(Vrto3dFile, MembersTheTemplateLacksSurviveASaveInTheirOrderButNotAReset) {
    std::string text = templateText(4242);
    text.replace(text.find("\n    \"window_width\""), 0, "\n    \"zz_newer_setting\": {\"a\": [1, 2.5]},");
    text.replace(text.find("\n    \"fov\""), 0, "\n    \"aa_driver_note\": \"kept\",");
    write(text);
    Vrto3dConfig edited = load();
    edited.fov = 80.0;
    await(manager.saveParamsToJson(edited));
    vrjson::Object saved = document();
    ASSERT_EQ(saved.size(), 35u);
    EXPECT_EQ(saved.members()[32].first, "user_settings");
    EXPECT_EQ(saved.members()[33].first, "zz_newer_setting");
    EXPECT_EQ(saved.members()[34].first, "aa_driver_note");
    EXPECT_EQ(saved.members()[34].second.data, Value("kept").data);
    EXPECT_EQ(vrjson::writePretty(saved.members()[33].second),
              "{\n    \"a\": [\n        1,\n        2.5\n    ]\n}");
    EXPECT_EQ(saved.find("fov")->data, Value(80.0).data);

    await(manager.resetToDefaults());
    EXPECT_EQ(file(), templateText(4242));
}

TEST_F(Vrto3dFile, ANumberThatIsNotFiniteIsRefusedAndTheFileStaysAsItWas) {
    write(templateText(4242));
    const std::string before = file();
    for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
        Vrto3dConfig edited = load();
        edited.fov = bad;
        auto task = manager.saveParamsToJson(edited);
        EXPECT_THROW(await(std::move(task)), vrjson::NonFiniteError);
        edited.fov = 90.0;
        edited.user_settings = {{std::nullopt, std::nullopt, std::nullopt, -bad, std::nullopt}};
        auto inItem = manager.saveParamsToJson(edited);
        EXPECT_THROW(await(std::move(inItem)), vrjson::NonFiniteError);
        EXPECT_EQ(file(), before);
    }
    // A file cannot bring one in either: the reader refuses numbers beyond a double.
    write(templateWith("fov", "1e999"));
    EXPECT_EQ(load().fov, 90.0);
    EXPECT_TRUE(manager.lastReadProblem());
}

TEST_F(Vrto3dFile, WriteIfMissingUsesThePortGivenAndLeavesAnyExistingFileAlone) {
    await(manager.setDefaultConfigFileIfNotExists(5555));
    EXPECT_EQ(file(), templateText(5555));
    Vrto3dConfig edited = load();
    EXPECT_EQ(edited.open_track_port, 5555);
    EXPECT_EQ(edited.user_settings.size(), 3u);
    edited.fov = 70.0;
    await(manager.saveParamsToJson(edited));
    const std::string changed = file();
    await(manager.setDefaultConfigFileIfNotExists(4242));
    EXPECT_EQ(file(), changed);
    write("broken {");
    await(manager.setDefaultConfigFileIfNotExists(4242));
    EXPECT_EQ(file(), "broken {");
    // Reset always writes the default port.
    await(manager.resetToDefaults());
    EXPECT_EQ(load().open_track_port, 4242);
}

TEST_F(Vrto3dFile, AFailedWriteIsReportedAndChangesNothing) {
    // A folder where the file should be: the write must fail, with the path in its text.
    QDir().mkpath(manager.filePath());
    auto task = manager.resetToDefaults();
    try {
        await(std::move(task));
        ADD_FAILURE() << "reset over a folder succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("default_config.json"), std::string::npos) << error.what();
    }
    EXPECT_TRUE(QFileInfo(manager.filePath()).isDir());
}

TEST_F(Vrto3dFile, ReorderFillPutsTemplateKeysFirstAndFillsTheMissing) {
    vrjson::Object partial;
    partial.set("extra", true);
    partial.set("fov", nullptr);  // a null the file holds stays a null
    partial.set("window_width", 800);
    vrjson::Object ordered = Vrto3dJsonManager::reorderFillJson(partial);
    ASSERT_EQ(ordered.size(), 34u);
    EXPECT_EQ(ordered.members()[0].first, "window_width");
    EXPECT_EQ(ordered.members()[0].second.data, Value(800).data);
    EXPECT_TRUE(ordered.find("fov")->isNull());
    EXPECT_EQ(ordered.find("depth")->data, Value(0.4).data);
    EXPECT_EQ(ordered.members()[33].first, "extra");
}

}  // namespace
