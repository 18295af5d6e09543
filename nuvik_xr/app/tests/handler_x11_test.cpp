// Under a private Xvfb: the mouse dialog as a person sees it (a picture, checked by its pixels
// and objects), and the system cursor that the mouse handler moves.
#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cmath>
#include <filesystem>

#include "event_wait.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "gamemode/cursor.hpp"
#include "gamemode/mouse_handler.hpp"
#include "services/app_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "x11_app.hpp"

namespace {

using namespace std::chrono_literals;

void settle(std::chrono::milliseconds time) {
    nvx::waits::waitUntil([] { return false; }, time);
}

constexpr const char* kScene = R"(
import QtQuick
import QtQuick.Controls
import NuvikXR
ApplicationWindow {
    width: 720; height: 760; visible: true; color: "#1E0B3E"
    MouseEventHandlerConfigEditDialog {
        objectName: "dialogUnderTest"
        config: ({ sensitivity: 1500, invert: true })
    }
}
)";

constexpr const char* kNetworkScene = R"(
import QtQuick
import QtQuick.Controls
import NuvikXR
ApplicationWindow {
    objectName: "networkWindow"
    width: 720; height: 1000; visible: true; color: "#1E0B3E"
    NetworkProtocolConfigDialog {
        objectName: "networkDialogUnderTest"
        formTitle: "OpenTrack Configuration"
        config: ({ host: "192.168.1.20", port: 5555, enableYaw: true, enablePitch: false, enableRoll: true,
                   invertYaw: false, invertPitch: true, invertRoll: false, sensitivity: 1.5 })
    }
}
)";

struct HandlerX11 : nvx::testing::OnXvfb<QGuiApplication> {
    static void SetUpTestSuite() {
        if (!startOnXvfb(1280, 800, "nuvik_xr_handler_x11_tests")) return;
        nvx::ServiceRegistry::instance()
            .put(std::make_unique<nvx::StorageService>())
            .open(QString::fromStdString((env->root() / "preferences.json").string()));
        version = new nvx::AppService;
        engine = new QQmlApplicationEngine;
        nvx::registerViewTypes(*engine, *version);
        engine->addImportPath("qrc:/");
        engine->loadData(kScene);
        window = engine->rootObjects().isEmpty() ? nullptr
                                                 : qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    }
    static void TearDownTestSuite() {
        delete engine;
        delete version;
        endApplication();
    }
    // The cursor's test needs no window.
    void SetUp() override {
        if (!x->ok()) GTEST_SKIP() << "no Xvfb: " << x->error();
    }

    static inline nvx::AppService* version = nullptr;
};

bool near(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST_F(HandlerX11, TheMouseDialogAsShown) {
    ASSERT_NE(window, nullptr);
    auto* dialog = window->findChild<QObject*>("dialogUnderTest");
    ASSERT_NE(dialog, nullptr);
    settle(300ms);
    QMetaObject::invokeMethod(dialog, "open");
    for (int i = 0; i < 40 && !dialog->property("opened").toBool(); ++i)
        settle(100ms);  // the opening transition ends
    ASSERT_TRUE(dialog->property("opened").toBool());

    auto* title = window->findChild<QQuickItem*>("dialogTitle");
    auto* field = window->findChild<QQuickItem*>("mouseSensitivityInput");
    auto* save = window->findChild<QQuickItem*>("saveButton");
    ASSERT_TRUE(title && field && save);
    EXPECT_EQ(title->property("text").toString(), "Mouse Handler Configuration");
    EXPECT_EQ(field->property("text").toString(), "1500.0");
    EXPECT_TRUE(window->findChild<QQuickItem*>("invertMouseSwitch")->property("checked").toBool());

    std::filesystem::create_directories(NV_SCREENSHOT_DIR);
    QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString(NV_SCREENSHOT_DIR) + "/mouse_handler_config_dialog.png"));

    // The dialog's pale card over the dimmed violet screen, and the violet "Save" button.
    QPointF titleAt = title->mapToScene({0, 0});
    QColor card = shot.pixelColor(static_cast<int>(titleAt.x()) - 6, static_cast<int>(titleAt.y()) + 2);
    EXPECT_TRUE(near(card, QColor("#F5F3FF"))) << card.name().toStdString();
    QColor outside = shot.pixelColor(4, 4);
    EXPECT_LT(outside.lightness(), 60) << outside.name().toStdString();
    QPointF saveAt = save->mapToScene({save->width() / 2, 8});
    QColor button = shot.pixelColor(static_cast<int>(saveAt.x()), static_cast<int>(saveAt.y()));
    EXPECT_TRUE(near(button, QColor("#7C3AED"), 30)) << button.name().toStdString();
}

TEST_F(HandlerX11, TheOpenTrackDialogAsShown) {
    engine->loadData(kNetworkScene);
    QQuickWindow* shown = nullptr;
    for (QObject* root : engine->rootObjects())
        if (root->objectName() == "networkWindow") shown = qobject_cast<QQuickWindow*>(root);
    ASSERT_NE(shown, nullptr);
    auto* dialog = shown->findChild<QObject*>("networkDialogUnderTest");
    ASSERT_NE(dialog, nullptr);
    settle(300ms);
    QMetaObject::invokeMethod(dialog, "open");
    for (int i = 0; i < 40 && !dialog->property("opened").toBool(); ++i) settle(100ms);
    ASSERT_TRUE(dialog->property("opened").toBool());

    auto* title = shown->findChild<QQuickItem*>("formTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), "OpenTrack Configuration");
    EXPECT_EQ(shown->findChild<QQuickItem*>("hostInput")->property("text").toString(), "192.168.1.20");
    EXPECT_EQ(shown->findChild<QQuickItem*>("portInput")->property("text").toString(), "5555");
    EXPECT_EQ(shown->findChild<QQuickItem*>("sensitivityInput")->property("text").toString(), "1.5");
    EXPECT_FALSE(shown->findChild<QQuickItem*>("enablePitchSwitch")->property("checked").toBool());
    EXPECT_TRUE(shown->findChild<QQuickItem*>("invertPitchSwitch")->property("checked").toBool());

    std::filesystem::create_directories(NV_SCREENSHOT_DIR);
    QImage shot = shown->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString(NV_SCREENSHOT_DIR) + "/network_protocol_config_dialog.png"));
    QPointF titleAt = title->mapToScene({0, 0});
    QColor card = shot.pixelColor(static_cast<int>(titleAt.x()) - 40, static_cast<int>(titleAt.y()) + 2);
    EXPECT_TRUE(near(card, QColor("#F5F3FF"))) << card.name().toStdString();
}

TEST_F(HandlerX11, TheSystemCursorIsReadAndPlaced) {
    auto cursor = nvx::makeSystemCursor();
    cursor->moveTo({200, 300});
    settle(50ms);
    EXPECT_EQ(cursor->getPosition(), (nvx::CursorPoint{200, 300}));

    // A head turn moves the real pointer toward smaller x.
    nvx::MouseHandler handler(*cursor);
    auto yaw = [](double degrees) {
        double h = degrees * 3.14159265358979323846 / 360.0;
        return nvx::ImuQuat{0, std::sin(h), 0, std::cos(h)};
    };
    handler.handleEvent(yaw(0));
    handler.handleEvent(yaw(2));
    settle(50ms);
    EXPECT_EQ(cursor->getPosition(), (nvx::CursorPoint{186, 300}));
}
