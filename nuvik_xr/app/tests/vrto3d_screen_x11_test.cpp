// The "SteamVR Configuration" screen as a person sees it: the app's root window under a private
// Xvfb with the xcb platform, the screen pushed onto the stack, and a picture of it.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <filesystem>

#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/logger.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "gamemode/vrto3d_json_manager.hpp"
#include "services/app_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/temp_env.hpp"
#include "testsupport/x_server.hpp"

namespace {

using nvx::waits::runUntil;
using nvx::waits::settle;

using namespace std::chrono_literals;

// Items a Repeater made are children of the visual tree only.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

QQuickItem* findFlickable(QQuickItem* root) {
    if (!root) return nullptr;
    if (root->inherits("QQuickFlickable")) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findFlickable(child)) return found;
    return nullptr;
}

TEST(Vrto3dScreenX11, TheScreenShowsTheFileWithItsSectionsAndAUserSettingCard) {
    testsupport::TempEnv env;
    testsupport::XServer x({testsupport::XServer::Kind::Xvfb, 1280, 900, true});
    if (!x.ok()) GTEST_SKIP() << "no Xvfb: " << x.error();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "nuvik_xr_vrto3d_x11_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    nvx::prepareApplication(app);
    QCoreApplication::setApplicationVersion("1.2.0");
    nvx::LoggerService::instance().open(env.root());

    auto& registry = nvx::ServiceRegistry::instance();
    auto& version = registry.put(std::make_unique<nvx::AppService>());
    registry.put(std::make_unique<nvx::StorageService>()).open(nvx::preferencesFilePath());
    auto& manager = registry.put(std::make_unique<nvx::Vrto3dJsonManager>());
    auto a = version.init();
    auto b = manager.init();
    ASSERT_TRUE(runUntil([&] { return a.isReady() && b.isReady(); }));
    // A file of the user's: one user setting, a custom window width.
    manager.setDefaultConfigFileIfNotExists(4242);
    {
        QFile file(manager.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        text.replace("\"window_width\": 1920", "\"window_width\": 2560");
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    {
        QQmlApplicationEngine engine;
        QQuickWindow* window = nvx::showWindow(engine);
        ASSERT_NE(window, nullptr);
        window->resize(1280, 900);
        ASSERT_TRUE(runUntil([&] { return window->findChild<QObject*>("SplashView") != nullptr; }));
        nvx::AppRouter::instance().push("Vrto3dConfigManager");
        QObject* screen = nullptr;
        ASSERT_TRUE(runUntil([&] {
            screen = window->findChild<QObject*>("vrto3dConfigManager");
            return screen && !screen->property("model").value<QObject*>()->property("loading").toBool();
        }));
        auto* widthField = screen->findChild<QObject*>("window_widthInput");
        ASSERT_NE(widthField, nullptr);
        EXPECT_EQ(widthField->property("text").toString(), "2560");
        auto* title = screen->findChild<QObject*>("screenTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString(), "SteamVR Configuration");
        auto* card = findItem(qobject_cast<QQuickItem*>(screen), "userSetting_0");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(findItem(card, "sectionSubtitle")->property("text").toString(),
                  "Load: NUMPAD1 \u2022 Store: NUMPAD4 \u2022 Type: Switch");

        std::filesystem::create_directories(NV_SCREENSHOT_DIR);
        auto* item = qobject_cast<QQuickItem*>(screen);
        // The stack's own state says when the push has ended; a loaded machine draws the
        // transition's frames late, so the bound is generous.
        QObject* stack = window->findChild<QObject*>("appStack");
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(runUntil(
            [&] { return !stack->property("busy").toBool() && item->opacity() == 1.0 && item->x() == 0.0; },
            60s))
            << "the push transition did not end";
        settle(300ms);
        const QString file = QString(NV_SCREENSHOT_DIR) + "/vrto3d_config.png";
        QImage shot = window->grabWindow();

        ASSERT_TRUE(shot.save(file));
        // The note card's yellow border is drawn, and the form is on screen: the title sits
        // on the frame's card, lighter than the app's dark background.
        int yellow = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int px = 0; px < shot.width(); ++px) {
                QColor c = shot.pixelColor(px, y);
                if (c.red() > 220 && c.green() > 170 && c.green() < 210 && c.blue() < 90) ++yellow;
            }
        EXPECT_GT(yellow, 200) << "no note card in " << file.toStdString();
        auto* titleItem = qobject_cast<QQuickItem*>(title);
        QPointF at = titleItem->mapToScene(QPointF(titleItem->width() / 2, titleItem->height() / 2));
        EXPECT_TRUE(titleItem->isVisible());
        EXPECT_GT(at.y(), 0);
        EXPECT_LT(at.y(), shot.height());

        // The end of the page: the user-setting card, opened, and its button.
        QObject* model = screen->property("model").value<QObject*>();
        QMetaObject::invokeMethod(model, "setRowValue", Q_ARG(int, 0), Q_ARG(QString, "expanded"),
                                  Q_ARG(QVariant, true));
        QQuickItem* page = findFlickable(qobject_cast<QQuickItem*>(screen));
        ASSERT_NE(page, nullptr);
        settle(200ms);
        page->setProperty("contentY", page->property("contentHeight").toReal() - page->height());
        settle(400ms);
        QImage end = window->grabWindow();
        ASSERT_TRUE(end.save(QString(NV_SCREENSHOT_DIR) + "/vrto3d_config_user_settings.png"));
        auto* add = findItem(qobject_cast<QQuickItem*>(screen), "addUserSetting");
        ASSERT_NE(add, nullptr);
        QPointF addAt = add->mapToScene(QPointF(add->width() / 2, add->height() / 2));
        EXPECT_GT(addAt.y(), 0);
        EXPECT_LT(addAt.y(), end.height()) << "the page did not scroll to its end";
        auto* load =
            findItem(findItem(qobject_cast<QQuickItem*>(screen), "userSetting_0"), "user_load_keyBox");
        ASSERT_NE(load, nullptr);
        EXPECT_TRUE(load->isVisible());
        EXPECT_EQ(load->property("displayText").toString(), "NUMPAD1");
    }
    registry.clear();
}

}  // namespace
