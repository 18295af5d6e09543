#pragma once
// The custom setup on the scriptable library: the device and virtual-display services of the
// device fixture, the real renderer service for the socket messages, launches recorded, and the
// setup's views in a window of their own with one engine per test.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "device_fixture.hpp"
#include "models/advanced_setup_model.hpp"
#include "models/ar_model.hpp"
#include "nuvik_native/records.hpp"
#include "services/app_service.hpp"
#include "services/ar_space_service.hpp"
#include "startup/startup.hpp"

namespace device_tests {

enum SetupFn : int {
    kSetupsGetAll = 8,
    kSetupsGetRenderingWindows = 9,
    kSetupsLoad = 10,
    kSetupsRemove = 11,
    kSendEvent = 24,
};

inline std::string idPayload(std::optional<std::uint32_t> id) {
    return payload([&](records::wire::Writer& w) {
        w.boolean(id.has_value());
        if (id) w.u32(*id);
    });
}

// The store's layouts: names, each with as many placed screens.
inline std::string setupsPayload(const std::vector<std::pair<std::string, int>>& setups) {
    std::string text =
        hex(nuvikcore::success_reply([&](records::wire::Writer& w) { w.count(setups.size()); }));
    for (const auto& setup : setups) {
        // Named, not bound: clang before 16 cannot capture a structured binding.
        const std::string& name = setup.first;
        const int screens = setup.second;
        text += " " + hex(nuvikcore::success_reply([&](records::wire::Writer& w) {
                          w.string(name);
                          w.count(static_cast<std::size_t>(screens));
                      })).substr(2);  // without a second reply tag
        for (int i = 0; i < screens; ++i) text += " <ArDisplaySetupState>";
    }
    return text;
}

class AdvancedSetup : public DeviceServices {
  public:
    struct Launch {
        bool saved;
        nvx::SavedSetup setup;
    };

    void SetUp() override {
        DeviceServices::SetUp();
        static bool registered = false;
        if (!registered) {
            registered = true;
            nvx::prepareApplication(*app);
            qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "AppRouter", &nvx::AppRouter::instance());
            qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "UI", &nvx::UI::instance());
            static nvx::AppService appService;
            appService.init();  // completes at once
            qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "AppService", &appService);
            nvx::registerAdvancedSetupViews();
            // The embedded launch controls read the workspace views and the renderer service's
            // flags. The singletons outlive each test's service, so the flags are forwarded.
            qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "ArModel", &nvx::ArModel::instance());
            qmlRegisterSingletonInstance("NuvikXR.Services", 1, 0, "ArSpaceService", &rendererFlags());
            // One engine for the program: the app's singletons belong to one engine.
            engine = new QQmlEngine;
            engine->addImportPath("qrc:/");
        }
        nvx::AdvancedSetupModel::contextSource() = [this]() -> std::optional<nvx::AdvancedSetupContext> {
            if (!renderer) return std::nullopt;
            return nvx::AdvancedSetupContext{native, renderer, virtualDisplays, recordingLaunch()};
        };
        progressIds = QObject::connect(&nvx::UI::instance(), &nvx::UI::progressShown,
                                       [this](int id) { shownOverlays.push_back(id); });
        // The launch's one-time calibration hint is closed as soon as it shows.
        dialogIds = QObject::connect(&nvx::UI::instance(), &nvx::UI::dialogShown, [](int id, auto&&...) {
            QMetaObject::invokeMethod(
                &nvx::UI::instance(), [id] { nvx::UI::instance().closeDialog(id); }, Qt::QueuedConnection);
        });
    }
    void TearDown() override {
        QObject::disconnect(progressIds);
        QObject::disconnect(dialogIds);
        delete window;
        window = nullptr;
        nvx::AdvancedSetupModel::contextSource() = [] { return std::optional<nvx::AdvancedSetupContext>(); };
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DeviceServices::TearDown();
    }

    // The services with these monitors; the first is the chosen glasses' display.
    void startWith(const std::vector<nn::RenderingWindow>& monitors, const std::string& script = "") {
        start("reply 43 " + windowsPayload(monitors) + (script.empty() ? "" : "\n" + script));
        native->selectedDevice.set(glasses("usb:1", 0x0424));
        native->selectedDisplay.set(monitors.front());
        auto& registry = nvx::ServiceRegistry::instance();
        renderer = &registry.put(std::make_unique<nvx::ArSpaceService>());
        run(renderer->init());
        auto forward = [this] {
            rendererFlags().insert("arSpaceConnected", renderer->connectedNow());
            rendererFlags().insert("arSpaceConnecting", renderer->connectingNow());
        };
        forward();
        QObject::connect(renderer, &nvx::ArSpaceService::arSpaceConnectedChanged, &rendererFlags(), forward);
        QObject::connect(renderer, &nvx::ArSpaceService::arSpaceConnectingChanged, &rendererFlags(), forward);
        settle();
    }

    static QQmlPropertyMap& rendererFlags() {
        static QQmlPropertyMap flags;
        return flags;
    }

    nvx::AdvancedLaunch recordingLaunch() {
        return nvx::AdvancedLaunch{[this]() -> QCoro::Task<> {
                                       launches.push_back({false, {}});
                                       co_return;
                                   },
                                   [this](nvx::SavedSetup setup) -> QCoro::Task<> {
                                       launches.push_back({true, std::move(setup)});
                                       co_return;
                                   }};
    }
    std::unique_ptr<nvx::AdvancedSetupModel> makeViews() {
        return std::make_unique<nvx::AdvancedSetupModel>(*native, *renderer, *virtualDisplays,
                                                         recordingLaunch());
    }

    // The messages sent to the renderer over the socket since call `from`.
    std::vector<nn::ServerMessage> sentSince(int from) const {
        fake().wait_idle();
        std::vector<nn::ServerMessage> messages;
        for (int i = from; i < fake().calls(); ++i) {
            if (fake().call_id(i) != kSendEvent) continue;
            const auto bytes = fake().call_args(i);
            records::wire::Reader args(bytes);
            args.u64();  // the socket service
            messages.push_back(nn::codec::read<::records::ServerMessage>(args));
        }
        return messages;
    }

    // The setup in a window: a stack whose page holds the advanced setup.
    void showSetup(int width = 1000, int height = 1100) {
        QQmlComponent component(engine);
        component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import NuvikXR
import NuvikXR.Services
ApplicationWindow {
    width: )") + QByteArray::number(width) +
                              R"(
    height: )" + QByteArray::number(height) +
                              R"(
    visible: true
    color: AppColors.background
    Material.theme: Material.Dark
    Material.primary: AppColors.violet600
    Material.accent: AppColors.lightViolet
    Material.background: AppColors.background
    Material.foreground: AppColors.text
    StackView {
        objectName: "testStack"
        anchors.fill: parent
        initialItem: AppContainer {
            objectName: "hostPage"
            subtitle: "ArSpace Desktop: Glasses"
            AdvancedSetupModel { id: hostList }
            // As the workspace shows it: made anew each time advanced mode is shown.
            Loader {
                objectName: "setupLoader"
                Layout.fillWidth: true
                sourceComponent: AdvancedSetup { monitors: hostList.monitors }
            }
        }
    }
}
)",
                          QUrl("qrc:/tests/advanced_setup_window.qml"));
        QObject* root = component.create();
        ASSERT_NE(root, nullptr) << component.errorString().toStdString();
        window = qobject_cast<QQuickWindow*>(root);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(spin([&] { return window->isExposed(); }));
        settle();
    }

    // Items by name in the visual tree (delegates are not QObject children of their view).
    static void collect(QQuickItem* root, const QString& name, std::vector<QQuickItem*>& out) {
        for (auto* child : root->childItems()) {
            if (child->objectName() == name) out.push_back(child);
            collect(child, name, out);
        }
    }
    template <class T = QQuickItem>
    T* find(const char* name, QQuickItem* in = nullptr) const {
        std::vector<QQuickItem*> found;
        collect(in ? in : window->contentItem(), name, found);
        for (auto* item : found)
            if (item->isVisible()) return qobject_cast<T*>(item);
        return found.empty() ? nullptr : qobject_cast<T*>(found.front());
    }
    std::vector<QQuickItem*> findAll(const char* name, QQuickItem* in = nullptr) const {
        std::vector<QQuickItem*> found, out;
        collect(in ? in : window->contentItem(), name, found);
        for (auto* item : found)
            if (item->isVisible()) out.push_back(item);
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return out;
    }
    static QString text(QObject* item) {
        return item ? item->property("text").toString() : QString("<missing>");
    }
    void click(QQuickItem* item) const {
        ASSERT_NE(item, nullptr);
        // Layouts settle with the next frames: only then is the item where it is drawn.
        spin([] { return false; }, std::chrono::milliseconds(120));
        // Two clicks on one spot in quick succession are a double click, which a switch does not
        // take as a second toggle: each click lands a little beside the last.
        static int nudge = 0;
        nudge = nudge == 8 ? -8 : 8;
        const qreal dx = std::min<qreal>(nudge, item->width() / 4);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2 + dx, item->height() / 2));
        QTest::mouseMove(window, centre.toPoint());
        settle();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        settle();
    }

    nvx::ArSpaceService* renderer = nullptr;
    std::vector<Launch> launches;
    std::vector<int> shownOverlays;
    QMetaObject::Connection progressIds;
    QMetaObject::Connection dialogIds;
    static inline QQmlEngine* engine = nullptr;
    QQuickWindow* window = nullptr;
};

}  // namespace device_tests
