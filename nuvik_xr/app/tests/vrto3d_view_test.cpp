// The state behind the "SteamVR Configuration" screen: what a load shows, what a save writes,
// the notices, the reset dialog, and the rules of its fields and cards.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "foundation/app_router.hpp"
#include "foundation/ui.hpp"
#include "models/vrto3d_config_model.hpp"
#include "qt_test_app.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using nvx::Vrto3dConfigModel;
using nvx::testing::runUntil;

struct Notice {
    QString kind, text;
    bool operator==(const Notice&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Notice& n) {
    return out << n.kind.toStdString() << ": " << n.text.toStdString();
}

struct Vrto3dScreen : ::testing::Test {
    testsupport::TempEnv env;
    QString folder = QString::fromStdString((env.root() / "vrto3d").string());
    nvx::Vrto3dJsonManager manager{folder};
    QObject stack;
    std::vector<Notice> notices;
    struct Asked {
        int id;
        QString title, message, cancel, confirm;
    };
    std::vector<Asked> dialogs;
    std::vector<QMetaObject::Connection> connections;

    void SetUp() override {
        QDir().mkpath(folder);
        nvx::AppRouter::instance().attach(&stack);
        auto& ui = nvx::UI::instance();
        connections.push_back(QObject::connect(
            &ui, &nvx::UI::noticeShown, [this](int id, const QString& kind, const QString& text) {
                notices.push_back({kind, text});
                QMetaObject::invokeMethod(
                    &nvx::UI::instance(), [id] { nvx::UI::instance().noticeClosed(id); },
                    Qt::QueuedConnection);
            }));
        connections.push_back(QObject::connect(&ui, &nvx::UI::dialogShown,
                                               [this](int id, const QString& title, const QString& message,
                                                      const QString& cancel, const QString& confirm) {
                                                   dialogs.push_back({id, title, message, cancel, confirm});
                                               }));
    }
    void TearDown() override {
        for (auto& c : connections) QObject::disconnect(c);
        nvx::AppRouter::instance().attach(nullptr);
    }

    std::string file() {
        QFile in(manager.filePath());
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : "<absent>";
    }
    void write(const std::string& text) {
        QFile out(manager.filePath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    nvx::vrjson::Value member(const std::string& key) {
        auto doc = std::get<nvx::vrjson::Object>(nvx::vrjson::parse(file()).data);
        const auto* v = doc.find(key);
        return v ? *v : nvx::vrjson::Value();
    }
    // Runs one of the view's operations to its end.
    template <class Signal>
    bool run(Vrto3dConfigModel& view, Signal finished, const std::function<void()>& start) {
        bool ended = false, ok = false;
        auto c = QObject::connect(&view, finished, [&](bool result) {
            ended = true;
            ok = result;
        });
        start();
        runUntil([&] { return ended; }, std::chrono::seconds(5));
        runUntil([] { return false; }, std::chrono::milliseconds(20));  // the queued notice closes
        QObject::disconnect(c);
        EXPECT_TRUE(ended);
        return ok;
    }
    bool load(Vrto3dConfigModel& v) {
        return run(v, &Vrto3dConfigModel::loadFinished, [&v] { v.load(); });
    }
    bool save(Vrto3dConfigModel& v) {
        return run(v, &Vrto3dConfigModel::saveFinished, [&v] { v.save(); });
    }
};

TEST_F(Vrto3dScreen, StartsLoadingWithEmptyFieldsAndTheInitialSwitches) {
    Vrto3dConfigModel view(manager);
    EXPECT_TRUE(view.loading());
    EXPECT_EQ(view.fields().value("window_width").toString(), "");
    EXPECT_EQ(view.fields().size(), 17);
    EXPECT_EQ(view.switches().size(), 10);
    EXPECT_TRUE(view.switches().value("auto_focus").toBool());
    EXPECT_TRUE(view.switches().value("use_open_track").toBool());
    EXPECT_FALSE(view.switches().value("yaw_enable").toBool());
    EXPECT_EQ(view.port(), 4242);
    EXPECT_TRUE(view.rows().isEmpty());
}

TEST_F(Vrto3dScreen, FirstOpeningWithNoFileShowsTheDefaultsAndASaveWritesNoUserSettings) {
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    EXPECT_FALSE(view.loading());
    const QVariantMap f = view.fields();
    EXPECT_EQ(f.value("window_width").toString(), "1920");
    EXPECT_EQ(f.value("depth").toString(), "0.4");
    EXPECT_EQ(f.value("aspect_ratio").toString(), "1.77778");
    EXPECT_EQ(f.value("display_latency").toString(), "0.011");
    EXPECT_EQ(f.value("fov").toString(), "90.0");
    EXPECT_EQ(f.value("hmd_height").toString(), "1.0");
    EXPECT_TRUE(view.switches().value("auto_focus").toBool());
    EXPECT_EQ(view.keys().value("pose_reset_key").toString(), "VK_NUMPAD7");
    EXPECT_EQ(view.keys().value("ctrl_toggle_key").toString(), "XINPUT_GAMEPAD_RIGHT_THUMB");
    EXPECT_EQ(view.keys().value("ctrl_toggle_type").toString(), "toggle");
    EXPECT_TRUE(view.rows().isEmpty());
    EXPECT_TRUE(notices.empty());

    ASSERT_TRUE(save(view));
    EXPECT_EQ(notices, (std::vector<Notice>{{"success", "Configuration saved successfully"}}));
    EXPECT_NE(file().find("\"user_settings\": []\n}"), std::string::npos);
    EXPECT_EQ(member("window_width").data, nvx::vrjson::Value(1920).data);
}

TEST_F(Vrto3dScreen, EmptiedFieldsAndNoneKeepTheFilesValuesButANoneInACardWritesNull) {
    Vrto3dConfigModel view(manager);
    manager.setDefaultConfigFileIfNotExists(4242);
    write(file().replace(file().find("\"window_width\": 1920"), 20, "\"window_width\": 2560"));
    ASSERT_TRUE(load(view));
    ASSERT_EQ(view.rows().size(), 3);
    view.setField("window_width", "");
    view.setField("fov", ".");  // a lone point is no number
    view.setKey("pose_reset_key", "");
    view.setRowValue(0, "loadKey", "");
    view.setRowValue(1, "depth", "");
    ASSERT_TRUE(save(view));
    EXPECT_EQ(member("window_width").data, nvx::vrjson::Value(2560).data);
    EXPECT_EQ(member("fov").data, nvx::vrjson::Value(90.0).data);
    EXPECT_EQ(member("pose_reset_key").data, nvx::vrjson::Value("VK_NUMPAD7").data);
    const auto settings = std::get<nvx::vrjson::Array>(member("user_settings").data);
    const auto& first = std::get<nvx::vrjson::Object>(settings[0].data);
    const auto& second = std::get<nvx::vrjson::Object>(settings[1].data);
    EXPECT_TRUE(first.find("user_load_key")->isNull());
    EXPECT_EQ(first.find("user_store_key")->data, nvx::vrjson::Value("VK_NUMPAD4").data);
    EXPECT_TRUE(second.find("user_depth")->isNull());
    // The fields stay as edited until a reload.
    EXPECT_EQ(view.fields().value("window_width").toString(), "");
    ASSERT_TRUE(load(view));
    EXPECT_EQ(view.fields().value("window_width").toString(), "2560");
}

TEST_F(Vrto3dScreen, ANumberTooLargeToBeFiniteGivesNoValueAndTheFileKeepsItsOwn) {
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    view.setField("fov", "1" + QString(400, '0'));
    view.addUserSetting();
    view.setRowValue(0, "convergence", "9" + QString(400, '9') + ".5");
    ASSERT_TRUE(save(view));
    EXPECT_EQ(member("fov").data, nvx::vrjson::Value(90.0).data);
    EXPECT_NE(file().find("\"user_convergence\": null"), std::string::npos);
}

TEST_F(Vrto3dScreen, FieldsKeepOnlyWhatTheyAdmit) {
    const std::vector<std::pair<QString, QString>> reals = {
        {"1.25", "1.25"}, {"1.2.3", "1.2"}, {"-4", ""},  {"4-", "4"}, {".5", ".5"},
        {"1e5", "1"},     {"12.", "12."},   {"abc", ""}, {"", ""},    {"3,5", "3"},
    };
    for (const auto& [typed, kept] : reals)
        EXPECT_EQ(Vrto3dConfigModel::keepReal(typed), kept) << typed.toStdString();
    EXPECT_EQ(Vrto3dConfigModel::keepInteger("19-20.5x"), "19205");
    EXPECT_EQ(Vrto3dConfigModel::keepInteger("-"), "");
}

TEST_F(Vrto3dScreen, CardsAreNumberedAndSubtitledFromTheirKeys) {
    const std::vector<std::pair<nvx::Vrto3dUserSetting, QString>> cases = {
        {{std::nullopt, "VK_NUMPAD6", "hold", std::nullopt, std::nullopt},
         "Store: NUMPAD6 \u2022 Type: Hold"},
        {{}, "No configuration"},
        {{"XINPUT_GAMEPAD_GUIDE", "VK_NUMPAD5", "toggle", 0.1, 4.0},
         "Load: GUIDE \u2022 Store: NUMPAD5 \u2022 Type: Toggle"},
        {{"VK_OEM_MINUS", std::nullopt, std::nullopt, 1.0, std::nullopt}, "Load: OEM MINUS"},
        {{std::nullopt, std::nullopt, "", std::nullopt, std::nullopt}, "Type: "},
    };
    for (const auto& [setting, subtitle] : cases) EXPECT_EQ(Vrto3dConfigModel::subtitle(setting), subtitle);

    Vrto3dConfigModel view(manager);
    manager.setDefaultConfigFileIfNotExists(4242);
    ASSERT_TRUE(load(view));
    view.removeUserSetting(0);
    const QVariantList rows = view.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("title").toString(), "User Setting 1");
    EXPECT_EQ(rows[1].toMap().value("title").toString(), "User Setting 2");
    EXPECT_EQ(rows[0].toMap().value("loadKey").toString(), "XINPUT_GAMEPAD_GUIDE");
    view.addUserSetting();
    EXPECT_EQ(view.rows()[2].toMap().value("subtitle").toString(), "No configuration");
    EXPECT_EQ(view.rows()[2].toMap().value("depth").toString(), "");
}

TEST_F(Vrto3dScreen, DropdownsOfferNoneThenEveryNameByItsDisplayName) {
    const QVariantList keys = Vrto3dConfigModel::keyOptions();
    ASSERT_EQ(keys.size(), 86);
    EXPECT_EQ(keys[0].toMap(), (QVariantMap{{"value", ""}, {"text", "None"}}));
    EXPECT_EQ(keys[1].toMap(), (QVariantMap{{"value", "VK_ADD"}, {"text", "ADD"}}));
    EXPECT_EQ(keys[85].toMap(), (QVariantMap{{"value", "XINPUT_GAMEPAD_Y"}, {"text", "Y"}}));
    const QVariantList types = Vrto3dConfigModel::typeOptions();
    QStringList texts;
    for (const auto& t : types) texts << t.toMap().value("text").toString();
    EXPECT_EQ(texts, (QStringList{"None", "Hold", "Switch", "Toggle"}));
}

TEST_F(Vrto3dScreen, NewSteamVRSettingsGoToGameModeAndTheirPortIntoTheFile) {
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    QVariantMap told;
    QObject::connect(&view, &Vrto3dConfigModel::steamVRConfigChanged,
                     [&told](const QVariantMap& c) { told = c; });
    const QVariantMap config{{"host", "127.0.0.1"},  {"port", 5555},        {"enableYaw", true},
                             {"enablePitch", true},  {"enableRoll", true},  {"invertYaw", false},
                             {"invertPitch", false}, {"invertRoll", false}, {"sensitivity", 2.0}};
    ASSERT_TRUE(run(view, &Vrto3dConfigModel::saveFinished, [&] { view.networkSettingsSaved(config); }));
    EXPECT_EQ(told, config);
    EXPECT_EQ(view.port(), 5555);
    EXPECT_EQ(member("open_track_port").data, nvx::vrjson::Value(5555).data);
    EXPECT_EQ(notices, (std::vector<Notice>{{"success", "Configuration saved successfully"}}));
}

TEST_F(Vrto3dScreen, AMemberOfTheWrongTypeIsReportedAndTheFormKeepsWhatItHeld) {
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    view.setField("depth", "0.7");
    write("{\"fov\": 90}");
    EXPECT_FALSE(load(view));
    EXPECT_FALSE(view.loading());
    EXPECT_EQ(view.fields().value("depth").toString(), "0.7");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(
        notices[0],
        (Notice{"error", "Failed to load config: `fov` holds an integer where a real number is expected"}));
}

TEST_F(Vrto3dScreen, AnUnreadableFileShowsTheDefaultsWithAWarningAndIsKeptAsideBySave) {
    write("{ broken");
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    EXPECT_EQ(view.fields().value("fov").toString(), "90.0");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, "warning");
    EXPECT_TRUE(notices[0].text.contains("is not valid JSON")) << notices[0];
    EXPECT_TRUE(notices[0].text.contains("default_config.json.bad")) << notices[0];
    ASSERT_TRUE(save(view));
    QFile bad(folder + "/default_config.json.bad");
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), "{ broken");
}

TEST_F(Vrto3dScreen, ResetAsksFirstAndOnlyResetResets) {
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    view.setField("fov", "70");
    ASSERT_TRUE(save(view));
    notices.clear();

    view.resetToDefaults();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Reset Configuration");
    EXPECT_EQ(dialogs[0].message,
              "Are you sure you want to reset all settings to default values? This action cannot be undone.");
    EXPECT_EQ(dialogs[0].cancel, "Cancel");
    EXPECT_EQ(dialogs[0].confirm, "Reset");
    nvx::UI::instance().dialogButton(dialogs[0].id, false);
    runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(member("fov").data, nvx::vrjson::Value(70.0).data);
    EXPECT_TRUE(notices.empty());

    view.resetToDefaults();
    ASSERT_EQ(dialogs.size(), 2u);
    ASSERT_TRUE(run(view, &Vrto3dConfigModel::resetFinished,
                    [&] { nvx::UI::instance().dialogButton(dialogs[1].id, true); }));
    EXPECT_EQ(member("fov").data, nvx::vrjson::Value(90.0).data);
    EXPECT_EQ(view.fields().value("fov").toString(), "90.0");
    EXPECT_EQ(view.rows().size(), 3);
    EXPECT_EQ(notices, (std::vector<Notice>{{"success", "Configuration reset to defaults"}}));
}

TEST_F(Vrto3dScreen, AFailedSaveOrResetIsReportedWithTheirOwnWords) {
    Vrto3dConfigModel view(manager);
    ASSERT_TRUE(load(view));
    QDir().mkpath(manager.filePath());  // a folder where the file goes
    EXPECT_FALSE(save(view));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].text.startsWith("Failed to save config: ")) << notices[0];
    EXPECT_TRUE(notices[0].text.contains("default_config.json")) << notices[0];
    EXPECT_TRUE(QFileInfo(manager.filePath()).isDir());
    view.resetToDefaults();
    ASSERT_FALSE(dialogs.empty());
    EXPECT_FALSE(run(view, &Vrto3dConfigModel::resetFinished,
                     [&] { nvx::UI::instance().dialogButton(dialogs.back().id, true); }));
    EXPECT_FALSE(view.loading());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_TRUE(notices[1].text.startsWith("Failed to reset config: ")) << notices[1];
}

}  // namespace
