// The preferences: defaults of a fresh store, values and their kinds across a restart, and one
// backing store for the cached and the plain view.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "data/json_settings_format.hpp"
#include "foundation/storage_service.hpp"
#include "testsupport/temp_env.hpp"

namespace {

using nvx::DisplayFixedSetupType;
using nvx::StorageService;

struct Prefs : ::testing::Test {
    testsupport::TempEnv env;
    QString file = QString::fromStdString((env.root() / "preferences.json").string());
};

TEST_F(Prefs, AFreshStoreReadsItsDefaults) {
    StorageService s;
    s.open(file);
    EXPECT_TRUE(s.isFirstTime());
    EXPECT_TRUE(s.isAdvancedSetup());
    EXPECT_EQ(s.selectedLayout(), DisplayFixedSetupType::single);
    EXPECT_FALSE(s.useVulkanBackendOnWindows());
    EXPECT_FALSE(s.useLowPowerGpu());
    EXPECT_FALSE(s.shouldUseRemoteDevice());
    EXPECT_FALSE(s.isSteamVRConfigChecked());
    EXPECT_EQ(s.rendererProcessId(), std::nullopt);
    EXPECT_EQ(s.lastSelectedResolution(), std::nullopt);
    EXPECT_EQ(s.getSelectedDisplayId(1234), std::nullopt);
    EXPECT_TRUE(s.immersiveAssets().empty());
    EXPECT_TRUE(s.canShowTooltip("basic_button"));
    EXPECT_TRUE(s.canShowInfoDialog("calibrate_1234"));
    EXPECT_FALSE(s.isLogged("brand_Xreal"));
}

TEST_F(Prefs, ValuesAndTheirKindsSurviveARestart) {
    const std::int64_t big = (std::int64_t{1} << 60) + 1;  // beyond a double's exact range
    {
        StorageService s;
        s.open(file);
        s.setIsFirstTime(false);
        s.setSelectedLayout(DisplayFixedSetupType::g2x3);
        s.setUseLowPowerGpu(true);
        s.setRendererProcessId(big);
        s.setSelectedDisplayId(1234, 77);
        s.setLastSelectedResolution("1920x1080@60");
        s.setCanShowTooltip("basic_button");
        s.setLogged("brand_Xreal");
        s.store().setValue("someList", QStringList{"a", "b"});
        s.flush();
    }
    StorageService s;
    s.open(file);
    EXPECT_FALSE(s.isFirstTime());
    EXPECT_EQ(s.selectedLayout(), DisplayFixedSetupType::g2x3);
    EXPECT_TRUE(s.useLowPowerGpu());
    EXPECT_EQ(s.rendererProcessId(), big);
    EXPECT_EQ(s.getSelectedDisplayId(1234), 77);
    EXPECT_EQ(s.lastSelectedResolution(), "1920x1080@60");
    EXPECT_FALSE(s.canShowTooltip("basic_button"));
    EXPECT_TRUE(s.isLogged("brand_Xreal"));
    EXPECT_EQ(s.store().value("isFirstTime").typeId(), QMetaType::Bool);
    EXPECT_EQ(s.store().value("rendererProcessId").typeId(), QMetaType::LongLong);
    EXPECT_EQ(s.store().value("selectedLayout").typeId(), QMetaType::QString);
    EXPECT_EQ(s.store().value("someList").toStringList(), (QStringList{"a", "b"}));
}

TEST_F(Prefs, SettingAnOptionalToNoneRemovesTheKey) {
    StorageService s;
    s.open(file);
    s.setRendererProcessId(42);
    s.setSelectedDisplayId(5, 9);
    s.setRendererProcessId(std::nullopt);
    s.setSelectedDisplayId(5, std::nullopt);
    EXPECT_FALSE(s.store().contains("rendererProcessId"));
    EXPECT_FALSE(s.store().contains("glasses_5"));
}

TEST_F(Prefs, ALayoutNameThatNamesNoLayoutReadsSingleAndStays) {
    StorageService s;
    s.open(file);
    s.store().setValue("selectedLayout", "g9x9");
    EXPECT_EQ(s.selectedLayout(), DisplayFixedSetupType::single);
    EXPECT_EQ(s.store().value("selectedLayout").toString(), "g9x9");
}

TEST_F(Prefs, AValueOfAnotherKindIsAnErrorForItsReader) {
    StorageService s;
    s.open(file);
    s.store().setValue("isFirstTime", "yes");
    s.store().setValue("rendererProcessId", true);
    EXPECT_THROW(s.isFirstTime(), std::runtime_error);
    EXPECT_THROW(s.rendererProcessId(), std::runtime_error);
}

TEST_F(Prefs, TheCachedAndThePlainViewShareOneStore) {
    StorageService s;
    s.open(file);
    QSettings plain(file, nvx::jsonSettingsFormat());
    plain.setValue("userId", "abc");
    s.setUseVulkanBackendOnWindows(true);
    EXPECT_EQ(s.store().value("userId").toString(), "abc");
    EXPECT_EQ(plain.value("useVulkanBackendOnWindows").typeId(), QMetaType::Bool);
    EXPECT_TRUE(plain.value("useVulkanBackendOnWindows").toBool());
}

TEST_F(Prefs, TheFileIsJsonWithTypedValues) {
    {
        StorageService s;
        s.open(file);
        s.setIsFirstTime(false);
        s.setRendererProcessId(7);
        s.flush();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("\"isFirstTime\": false")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"rendererProcessId\": 7")) << text.toStdString();
}

TEST_F(Prefs, ADamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    StorageService s;
    s.open(file);
    EXPECT_TRUE(s.isFirstTime());
    s.setIsFirstTime(false);
    s.flush();
    // What was there is kept aside, not overwritten.
    QFile aside(file + ".bad");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ not json");
}

TEST_F(Prefs, ADamagedFileIsKeptAsideAlsoWhenThePlainViewWritesFirst) {
    // At start-up the support prompt counts the start before the cached store opens.
    const QString prefs = nvx::preferencesFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(prefs).path()));
    {
        QFile f(prefs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ not json");
    }
    nvx::openPlainStore()->setValue("should_review_times_launched", QVariant::fromValue<qlonglong>(1));
    StorageService s;
    s.open(prefs);
    QFile aside(prefs + ".bad");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), "{ not json");
    EXPECT_EQ(s.store().value("should_review_times_launched").toLongLong(), 1);
}

TEST_F(Prefs, OpeningTwiceIsAnError) {
    StorageService s;
    s.open(file);
    EXPECT_THROW(s.open(file), std::logic_error);
}

}  // namespace
