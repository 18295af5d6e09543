// Every screen and dialog of the UI app as a person meets them: the real start-up on the
// scriptable library (a pair of glasses, three monitors), the root window under a private Xvfb
// with openbox, and every step taken with the pointer and keys of the X server (xdotool), through
// the real popups. Each screen and dialog is kept as a picture and checked by its pixels where a
// check fits: hints and outlines against their surface, texts drawn as they are given, the
// frame's content at the top, rows lined up, the focus shown; and each is walked again in the
// smallest window, where it must fit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "../native/tests/fake_control.hpp"
#include "advanced_setup_fixture.hpp"
#include "device_fixture.hpp"
#include "event_wait.hpp"
#include "foundation/app_router.hpp"
#include "foundation/errors.hpp"
#include "foundation/service_registry.hpp"
#include "foundation/storage_service.hpp"
#include "foundation/system_tools.hpp"
#include "foundation/ui.hpp"
#include "models/main_app.hpp"
#include "nuvik_native/qt/qt_event_loop.hpp"
#include "services/native_service.hpp"
#include "startup/startup.hpp"
#include "testsupport/build_tree.hpp"
#include "x11_app.hpp"

namespace device_tests {
namespace {

using nvx::waits::runUntil;
using namespace std::chrono_literals;

// The computer's tools: the udev rules as the test says, a network address, no waiting.
struct Tools : nvx::SystemTools {
    QCoro::Task<nvx::ProgramResult> run(QString, QStringList) override {
        co_return nvx::ProgramResult{1, {}, {}};
    }
    void copyToClipboard(const QString&) override {}
    bool udevRulesInstalled(const QString&) override { return udev; }
    QString localAddress() override { return "10.1.2.3"; }
    QString installationFolder() override { return "/nonexistent"; }
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
    static inline bool udev = false;
};

// --- pixels

double luminance(QColor c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// The strongest contrast against `against` inside the area.
double strongest(const QImage& image, const QRect& area, QColor against) {
    double best = 1;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), against));
    return best;
}
int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Keys (other than modifiers) and mouse buttons let go of, as the app's windows received them.
struct Releases : QObject {
    int count = 0;
    bool eventFilter(QObject* to, QEvent* event) override {
        if (!qobject_cast<QWindow*>(to)) return false;  // Qt Quick passes each on to its items too
        if (event->type() == QEvent::MouseButtonRelease) ++count;
        if (event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool modifier = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                                  key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta ||
                                  key->key() == Qt::Key_AltGr || key->key() == Qt::Key_Super_L ||
                                  key->key() == Qt::Key_Super_R;
            if (!modifier && !key->isAutoRepeat()) ++count;
        }
        return false;
    }
};

class ScreensWalk : public nvx::testing::OnXvfb<> {
  public:
    // The window's size again however a leg ends, for the legs after it.
    struct RestoredSize {
        QSize size = window->size();
        ~RestoredSize() {
            window->resize(size);
            runUntil([&] { return window->size() == size; });
        }
    };

    static void SetUpTestSuite() {
        if (!startOnXvfb(1280, 960, "nuvik_xr_screens_x11_tests")) return;
        // A window manager, as a person has: it maps, places and focuses the window.
        const fs::path pidFile = env->root() / "openbox.pid";
        if (x->run("openbox >/dev/null 2>&1 & echo $! > '" + pidFile.string() + "'") == 0) {
            std::ifstream in(pidFile);
            in >> openbox;
        }
        // The user's home, with what the environments' picker should and should not list.
        home = env->root() / "home";
        for (const char* name : {"Scene.GLB", "lake.glb", "notes.txt", "pack.zip"})
            std::ofstream(home / name) << "x";
        fs::create_directories(home / "Worlds" / "Forest");
        std::ofstream(home / "Worlds" / "Forest" / "FOREST.GLTF") << "{}";
        std::ofstream(home / "Worlds" / "Forest" / "forest.bin") << "bin";

        QCoreApplication::setApplicationVersion("1.2.0");
        qApp->installEventFilter(&released);
        nvx::setSystemTools(std::make_unique<Tools>());
        loop = new nn::qt::QtEventLoop;
        engine = new QQmlApplicationEngine;

        // The library lists a pair of glasses, and three monitors each time it is asked: the
        // glasses' display, and two desks with rates that are not whole numbers.
        auto glassesDisplay = monitor(1, "XREAL Air", 1920, 1080, 60);
        auto desk = monitor(2, "DELL U2720Q", 2560, 1440, static_cast<double>(143.9f));
        desk.window_type.is_primary = true;
        auto side = monitor(3, "Virtual Desktop 1", 1920, 1080, static_cast<double>(59.94f));
        std::ofstream script(env->root() / "script.txt");
        script << "reply 12 " << devicesPayload({glasses("usb:1", 0x0424)}) << "\n";
        // The virtual-display driver is missing at the first check only.
        script << "reply 29 " << payload([](records::wire::Writer& w) { w.boolean(false); }) << "\n";
        for (int i = 0; i < 200; ++i)
            script << "reply 43 " << windowsPayload({glassesDisplay, desk, side}) << "\n";
        script.close();
        ::setenv("NUVIKCORE_FAKE_SCRIPT", (env->root() / "script.txt").c_str(), 1);

        bool ready = false;
        std::string error;
        [](bool& done, std::string& failed) -> QCoro::Task<> {
            try {
                co_await nvx::initialize(*loop, nn::fake_support::fake_options());
                window = nvx::showWindow(*engine);
            } catch (const std::exception& e) {
                failed = e.what();
            }
            done = true;
        }(ready, error);
        runUntil([&] { return ready; }, 30s);
        ::unsetenv("NUVIKCORE_FAKE_SCRIPT");
        ASSERT_EQ(error, "");
        ASSERT_NE(window, nullptr);
        window->resize(1024, 900);
        nvx::MainApp::instance().destroyWindow = [] { destroyed = true; };
        fs::create_directories(NV_SCREENSHOT_DIR);
    }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
        nvx::ServiceRegistry::instance().clear();
        // The app, then its window manager, then the server.
        delete app;
        app = nullptr;
        if (openbox > 0) {
            kill(openbox, SIGTERM);
            waitpid(openbox, nullptr, 0);
        }
        endApplication();
    }
    void SetUp() override {
        OnXvfb::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_GT(openbox, 0) << "no openbox";
    }

    // --- the screen stack

    static QQuickItem* current() {
        auto* stack = window->findChild<QObject*>("appStack");
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    static QString currentName() { return current() ? current()->objectName() : QString(); }
    static bool showing(const char* screen) {
        auto* stack = window->findChild<QObject*>("appStack");
        return currentName() == screen && !stack->property("busy").toBool();
    }
    static void expectScreen(const char* screen) {
        const bool there = runUntil([&] { return showing(screen); });
        if (!there) window->grabWindow().save(QString(NV_SCREENSHOT_DIR) + "/walk_failed_" + screen + ".png");
        ASSERT_TRUE(there) << "on " << currentName().toStdString() << ", see walk_failed_" << screen
                           << ".png";
    }

    // The visible items of this name in the window, popups included, in drawing order.
    static std::vector<QQuickItem*> all(const QString& name) { return all(name, window->contentItem()); }
    // Within `from` (a missing `from` is a failure, not the whole window).
    static std::vector<QQuickItem*> all(const QString& name, QQuickItem* from) {
        std::vector<QQuickItem*> found;
        if (!from) return found;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible()) return;
            if (item->objectName() == name) found.push_back(item);
            for (auto* child : item->childItems()) walk(child);
        };
        walk(from);
        return found;
    }
    static QQuickItem* one(const QString& name) { return one(name, window->contentItem()); }
    static QQuickItem* one(const QString& name, QQuickItem* from) {
        QQuickItem* item = nullptr;
        if (from)
            runUntil(
                [&] {
                    auto found = all(name, from);
                    item = found.empty() ? nullptr : found.front();
                    return item != nullptr;
                },
                20s);
        EXPECT_NE(item, nullptr) << "no visible " << name.toStdString();
        return item;
    }
    // An item's property, or nothing (and a failure) without the item.
    static QVariant read(QQuickItem* item, const char* property) {
        EXPECT_NE(item, nullptr) << property;
        return item ? item->property(property) : QVariant();
    }

    // The item of the popup (dialog, drawer) of this name once it has opened, else null.
    static QQuickItem* opened(const QString& name) {
        for (QObject* popup : window->findChildren<QObject*>(name)) {
            if (!popup->property("opened").toBool()) continue;
            auto* content = popup->property("contentItem").value<QQuickItem*>();
            if (content && content->parentItem()) return content->parentItem();
        }
        return nullptr;
    }
    // Whether a popup of this name is still shown (or closing).
    static bool anyOpen(const QString& name) {
        for (QObject* popup : window->findChildren<QObject*>(name))
            if (popup->property("visible").toBool()) return true;
        return false;
    }

    // Each leg after the first starts on the dashboard of the glasses the first leg chose, also
    // when the leg before it stopped elsewhere.
    static void toDashboard() {
        // What a leg that failed left open.
        for (QObject* popup : window->findChildren<QObject*>())
            if (popup->inherits("QQuickPopup") && popup->property("visible").toBool())
                QMetaObject::invokeMethod(popup, "close");
        runUntil([] {
            for (QObject* popup : window->findChildren<QObject*>())
                if (popup->inherits("QQuickPopup") && popup->property("visible").toBool()) return false;
            return true;
        });
        if (showing("Dashboard")) return;
        if (nvx::service<nvx::NativeService>().selectedDevice()) {
            nvx::AppRouter::instance().go("Dashboard", false);
            expectScreen("Dashboard");
            return;
        }
        // A leg run on its own (CTest runs each in its own process): the first leg's way there,
        // the udev rules installed meanwhile.
        ASSERT_TRUE(runUntil([] {
            return showing("SplashView") || showing("AppInfoView") || showing("HomeView");
        })) << "on "
            << currentName().toStdString();
        Tools::udev = true;
        if (showing("SplashView"))
            QMetaObject::invokeMethod(current()->property("model").value<QObject*>(), "appResumed");
        ASSERT_TRUE(runUntil([] { return showing("AppInfoView") || showing("HomeView"); }))
            << "on " << currentName().toStdString();
        if (showing("AppInfoView")) click("appInfoContinue");
        expectScreen("HomeView");
        click("deviceButton");
        expectScreen("Dashboard");
    }

    // The support prompt's dialog and the update screen, as the services show them.
    static void showDonationDialog() {
        nvx::detach(nvx::UI::instance().presentDonationDialog(
            "Support Our Development",
            "If you're enjoying Nuvik XR, consider supporting our "
            "work. Your contribution helps us continue improving the "
            "app and adding new features.",
            [](nvx::DialogController dialog) { dialog.close(); }));
        ASSERT_TRUE(runUntil([] { return opened("donationDialog") != nullptr; }));
    }
    static void showUpdateScreen() {
        nvx::detach(nvx::AppRouter::instance().blockForUpdate(
            {{"displayVersion", "2.0.0"}, {"description", "Faster screens"}}));
        expectScreen("UpdateView");
    }

    // From game mode, the SteamVR card's edit control: the configuration screen, once its file is
    // read; its state.
    static QObject* openSteamVRConfig() {
        click(one("editButton", one("steamVRCard")));
        QObject* model = nullptr;
        EXPECT_TRUE(runUntil([&] {
            if (!showing("vrto3dConfigManager")) return false;
            model = current()->property("model").value<QObject*>();
            return model && !model->property("loading").toBool();
        })) << "no SteamVR configuration";
        return model;
    }
    // The screen's back button, to the screen below it.
    static void back(const char* to) {
        click(one("backButton", current()));
        expectScreen(to);
    }

    // --- the person's hands

    static QPoint onWindow(QQuickItem* item, QPointF at = {-1, -1}) {
        if (at.x() < 0) at = QPointF(item->width() / 2, item->height() / 2);
        return item->mapToScene(at).toPoint();
    }
    // Runs an xdotool command; `releases` keys or buttons it lets go of are taken by the app
    // before this returns, however long a loaded machine takes to pass them on.
    static void xdo(const std::string& command, int releases = 0) {
        // What the X server has before the command must reach the app first.
        nvx::waits::settle(30ms);
        const int want = released.count + releases;
        ASSERT_EQ(x->run("xdotool " + command), 0) << command;
        ASSERT_TRUE(runUntil([&] { return released.count >= want; }, 20s))
            << command << ": the app never took it";
        nvx::waits::settle(120ms);
    }
    // Scrolls the page under the item's screen until the item is in the window, then clicks it.
    // Where the item is once the window has laid it out: the same place over two frames.
    static void settled(QQuickItem* item) {
        QPointer<QQuickItem> held(item);
        QRect last;
        runUntil(
            [&] {
                if (!held) return true;
                const QRect now = rect(held);
                const bool same = now == last;
                last = now;
                nvx::waits::settle(40ms);
                return same;
            },
            3s);
    }
    static void click(QQuickItem* item, QPointF at = {-1, -1}) {
        ASSERT_NE(item, nullptr);
        settled(item);
        reveal(item);
        const QPoint p = onWindow(item, at);
        xdo("mousemove --window " + std::to_string(window->winId()) + " " + std::to_string(p.x()) + " " +
                std::to_string(p.y()) + " click 1",
            1);
    }
    static void click(const QString& name) { click(one(name)); }
    static void wheel(QQuickItem* item, bool down, int turns) {
        settled(item);
        const QPoint p = onWindow(item);
        xdo("mousemove --window " + std::to_string(window->winId()) + " " + std::to_string(p.x()) + " " +
            std::to_string(p.y()) + " click --repeat " + std::to_string(turns) + " --delay 40 " +
            (down ? "5" : "4"));
    }
    // Keys in turn, each a name or a chord ("shift+Tab").
    static void keys(const std::string& names) {
        std::istringstream words(names);
        const auto count = std::distance(std::istream_iterator<std::string>(words), {});
        xdo("key --clearmodifiers " + names, static_cast<int>(count));
    }

    // The page the item scrolls with, if any.
    static QQuickItem* page(QQuickItem* item) {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
            if (p->objectName() == "frameScroller") return p->property("contentItem").value<QQuickItem*>();
        return nullptr;
    }
    static void reveal(QQuickItem* item) {
        QQuickItem* flick = page(item);
        if (!flick) return;
        const QPointF top = item->mapToScene(QPointF(0, 0));
        if (top.y() >= 0 && top.y() + item->height() <= window->height()) return;
        auto* content = flick->property("contentItem").value<QQuickItem*>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        const qreal most = std::max(0.0, flick->property("contentHeight").toReal() - flick->height());
        flick->setProperty("contentY", std::clamp(y - 120, 0.0, most));
        nvx::waits::settle(100ms);
    }

    // --- pictures

    static QImage picture(const std::string& name) {
        nvx::waits::settle(450ms);  // transitions end
        QImage image = window->grabWindow();
        keep(image, name);
        return image;
    }
    static void keep(const QImage& image, const std::string& name) {
        EXPECT_TRUE(image.save(QString::fromStdString((fs::path(NV_SCREENSHOT_DIR) / name).string())));
    }
    static QRect rect(QQuickItem* item) {
        EXPECT_NE(item, nullptr);
        if (!item) return {};
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }

    // The button's label is drawn as it is given: its ink is as wide as the text in mixed case,
    // not as the same text in capitals.
    static void expectDrawnAsGiven(const QImage& image, QQuickItem* button, const QString& text) {
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->property("text").toString(), text);
        QFont font = button->property("font").value<QFont>();
        EXPECT_NE(font.capitalization(), QFont::AllUppercase) << text.toStdString();
        // Within the label's own area; what lies at its left edge is the button's fill.
        auto* label = button->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(label, nullptr);
        const QRect box = rect(label);
        ASSERT_TRUE(image.rect().contains(box)) << text.toStdString() << " is not in the picture";
        const QColor background = image.pixelColor(box.left() + 1, box.center().y());
        int left = box.right(), right = box.left();
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (distance(image.pixelColor(x, y), background) > 150) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        const double ink = right - left + 1;
        font.setCapitalization(QFont::MixedCase);
        const double mixed = QFontMetricsF(font).horizontalAdvance(text);
        font.setCapitalization(QFont::AllUppercase);
        const double capitals = QFontMetricsF(font).horizontalAdvance(text);
        // Too close to tell apart by the ink (a text mostly in capitals already): the text and
        // the font say it all.
        if (capitals < mixed + 6) return;
        EXPECT_LT(std::abs(ink - mixed), std::abs(ink - capitals))
            << text.toStdString() << ": ink " << ink << ", mixed case " << mixed << ", capitals " << capitals;
    }

    // An empty field's hint, and its outline, stand out from the surface around the field.
    static void expectHintAndOutlineVisible(const QImage& image, QQuickItem* field, const char* what) {
        ASSERT_NE(field, nullptr);
        ASSERT_EQ(field->property("text").toString(), "") << what;
        ASSERT_NE(field->property("placeholderText").toString(), "") << what;
        const QRect box = rect(field);
        ASSERT_TRUE(image.rect().contains(box.adjusted(0, -4, 0, 0))) << what << " is not in the picture";
        // The field's own fill at its right end, clear of the hint and the cursor.
        const QColor fill = image.pixelColor(box.right() - 6, box.center().y());
        const QColor surface = image.pixelColor(box.center().x(), box.top() - 4);
        // The hint's strokes: the text item that draws the placeholder.
        QQuickItem* placeholder = nullptr;
        for (QQuickItem* child : field->childItems())
            if (child->inherits("QQuickText") &&
                child->property("text").toString() == field->property("placeholderText").toString())
                placeholder = child;
        ASSERT_NE(placeholder, nullptr) << what;
        const QString shown = placeholder->property("text").toString();
        const double inkWidth =
            QFontMetricsF(placeholder->property("font").value<QFont>()).horizontalAdvance(shown);
        // Clear of the text cursor, which stands where the hint starts.
        QRect hint = rect(placeholder);
        hint.setWidth(static_cast<int>(std::min<double>(inkWidth, hint.width())));
        hint.setLeft(hint.left() + 4);
        EXPECT_GE(strongest(image, hint, fill), 3.0) << what << ": the hint cannot be told from its field";
        // The outline along the top edge, against the surface above the field.
        const QRect edge(box.center().x() - 4, box.top() - 1, 8, 3);
        EXPECT_GE(strongest(image, edge, surface), 2.5) << what << ": no outline";
    }

    // An icon button's glyph stands out from the surface the button sits on.
    static void expectIconVisible(const QImage& image, QQuickItem* button, const char* what) {
        ASSERT_NE(button, nullptr) << what;
        auto* glyph = button->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(glyph, nullptr) << what;
        const QRect r = rect(button);
        ASSERT_TRUE(image.rect().contains(r.adjusted(-4, 0, 0, 0))) << what << " is not in the picture";
        EXPECT_GE(strongest(image, rect(glyph), image.pixelColor(r.left() - 3, r.center().y())), 3.0)
            << what << ": the icon cannot be told from its surface";
    }

    // Lined-up rows: the items start at one left edge in the window.
    static void expectOneColumn(const std::vector<QQuickItem*>& items, const char* what) {
        ASSERT_FALSE(items.empty()) << what;
        const int left = rect(items.front()).left();
        for (QQuickItem* item : items) EXPECT_EQ(rect(item).left(), left) << what << ": " << describe(item);
    }

    // The entry of an open dropdown's menu at `index`, scrolled into the menu's view.
    static QQuickItem* menuEntry(QQuickItem* box, int index) {
        auto* list = box->property("popup").value<QObject*>()->property("contentItem").value<QQuickItem*>();
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 1 /* Center */));
        nvx::waits::settle(100ms);
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index));
        EXPECT_NE(entry, nullptr) << index;
        return entry;
    }
    // The menu of the dropdown, opened with a click, shows its current entry readably: its text
    // against the entry's own ground by at least 4.5:1.
    static void expectCurrentEntryReadable(QQuickItem* box, const std::string& name) {
        ASSERT_NE(box, nullptr) << name;
        QObject* popup = box->property("popup").value<QObject*>();
        click(box);
        ASSERT_TRUE(runUntil([&] { return popup->property("opened").toBool(); })) << name;
        QQuickItem* entry = menuEntry(box, box->property("currentIndex").toInt());
        ASSERT_NE(entry, nullptr);
        const QImage image = picture(name);
        const QRect r = rect(entry);
        const QColor ground = image.pixelColor(r.left() + 3, r.center().y());
        auto* label = entry->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(label, nullptr);
        EXPECT_GE(strongest(image, rect(label), ground), 4.5)
            << name << ": the current entry " << describe(entry) << " on " << ground.name().toStdString();
        keys("Escape");
        ASSERT_TRUE(runUntil([&] { return !popup->property("visible").toBool(); })) << name;
    }

    // Tabbed through from the keyboard until the focus comes round again, each control shown that
    // takes the focus is in view (its page or its dialog's fields scrolled to it) and shows it:
    // around it, at least half its outline's length of pixels differ by 3:1 or more from the same
    // view with the focus taken off it; around the box it stands for, where it names one (a card's
    // row, its card), and within the window (a row as wide as the window shows it at the window's
    // edges). The named ones must be among them; the picture is kept with the first of them focused.
    static void expectFocusShownAtEachStop(const std::vector<QString>& named, const std::string& name) {
        // The pointer away from every control: no hover.
        xdo("mousemove --window " + std::to_string(window->winId()) + " 2 2");
        std::vector<QQuickItem*> seen;
        QStringList shown;
        for (int press = 0; press < 40; ++press) {
            keys("Tab");
            nvx::waits::settle(150ms);
            QQuickItem* item = window->activeFocusItem();
            if (!item || std::find(seen.begin(), seen.end(), item) != seen.end()) break;
            seen.push_back(item);
            const QImage now = window->grabWindow();
            const QRect box = rect(item);
            // Where a person can see it: in the window and in whatever clips it.
            QRect inView = now.rect();
            for (QQuickItem* p = item->parentItem(); p; p = p->parentItem())
                if (p->clip()) inView = inView.intersected(rect(p));
            if (box.width() > 0) {
                EXPECT_TRUE(inView.adjusted(-1, -1, 1, 1).contains(box))
                    << name << ": " << describe(item) << " has the focus out of view, at " << box.left()
                    << "," << box.top() << " (in view: " << inView.top() << ".." << inView.bottom() << ")";
            }
            auto* standsFor = item->property("focusBox").value<QQuickItem*>();
            const QRect around =
                (standsFor ? rect(standsFor) : box).adjusted(-6, -6, 6, 6).intersected(now.rect());
            if (box.width() > 0 && !around.isEmpty()) {
                // Unfocused where it stands (the view does not move), then focused again from the
                // keyboard, for the next press to go on from it.
                item->setFocus(false);
                nvx::waits::settle(150ms);
                const QImage without = window->grabWindow();
                item->forceActiveFocus(Qt::TabFocusReason);
                nvx::waits::settle(150ms);
                int changed = 0;
                for (int py = around.top(); py <= around.bottom(); ++py)
                    for (int px = around.left(); px <= around.right(); ++px)
                        if (contrast(now.pixelColor(px, py), without.pixelColor(px, py)) >= 3) ++changed;
                EXPECT_GE(changed, around.width() + around.height() - 24)
                    << name << ": " << describe(item) << " shows no focus";
                shown << item->objectName();
                if (item->objectName() == named.front()) keep(now, name);
            }
        }
        for (const QString& stop : named)
            EXPECT_TRUE(shown.contains(stop))
                << name << ": " << stop.toStdString() << " never took the focus";
    }

    // --- the keyboard alone

    static QQuickItem* focus() { return window->activeFocusItem(); }
    // The name of the control the keyboard is on ("" for none).
    static QString focused() {
        QQuickItem* item = window->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    static std::string joined(const QStringList& names) { return names.join(" ").toStdString(); }
    // Tab (Shift+Tab `back`) pressed until the focus comes round again: the controls it stopped at,
    // from the first one after where it was.
    static QStringList tabRound(bool back) {
        std::vector<QQuickItem*> seen;
        QStringList names;
        for (int press = 0; press < 80; ++press) {
            keys(back ? "shift+Tab" : "Tab");
            QQuickItem* item = window->activeFocusItem();
            if (!item || std::find(seen.begin(), seen.end(), item) != seen.end()) break;
            seen.push_back(item);
            names << item->objectName();
        }
        return names;
    }
    // The round as it stands from its stop `first` on.
    static QStringList startingAt(QStringList round, const QString& first) {
        const auto at = round.indexOf(first);
        if (at > 0) round = round.mid(at) + round.mid(0, at);
        return round;
    }
    // Tab stops at the controls of `order` in that order, every one of them and nothing else, and
    // Shift+Tab at the same ones the other way round.
    static void expectTabOrder(const QStringList& order, const std::string& what) {
        xdo("mousemove --window " + std::to_string(window->winId()) + " 2 2");
        EXPECT_EQ(joined(startingAt(tabRound(false), order.front())), joined(order)) << what << ", with Tab";
        QStringList reversed(order.rbegin(), order.rend());
        EXPECT_EQ(joined(startingAt(tabRound(true), reversed.front())), joined(reversed))
            << what << ", with Shift+Tab";
    }
    // Tab pressed until the control of that name (in `within`, when given) has the focus.
    static void tabTo(const QString& name, QQuickItem* within = nullptr) {
        auto there = [&] {
            QQuickItem* item = window->activeFocusItem();
            if (!item || item->objectName() != name) return false;
            for (QQuickItem* p = item; within && p; p = p->parentItem())
                if (p == within) return true;
            return !within;
        };
        for (int press = 0; press < 80 && !there(); ++press) keys("Tab");
        ASSERT_TRUE(there()) << "Tab never reached " << name.toStdString() << ", on "
                             << focused().toStdString();
    }
    // Each key in turn, and the control that has the focus after it.
    struct Step {
        std::string key;
        std::string then;
    };
    static void expectSteps(const std::vector<Step>& steps, const std::string& what) {
        for (const Step& step : steps) {
            keys(step.key);
            EXPECT_TRUE(runUntil([&] { return focused().toStdString() == step.then; }, 5s))
                << what << ": after " << step.key << " the focus is on " << focused().toStdString()
                << ", not " << step.then;
        }
    }
    // Escape closes the popup of this name, and the focus is back on the control that opened it,
    // as it was there: from the keyboard, its ring shown.
    static void expectEscapeCloses(const char* popup, const QString& opener) {
        keys("Escape");
        EXPECT_TRUE(runUntil([&] { return !anyOpen(popup); })) << "Escape did not close " << popup;
        EXPECT_TRUE(runUntil([&] { return focused() == opener; }, 5s))
            << "after " << popup << " the focus is on " << focused().toStdString() << ", not back on "
            << opener.toStdString();
        EXPECT_TRUE(read(focus(), "visualFocus").toBool())
            << "after " << popup << ", " << opener.toStdString() << " has the focus without its ring";
    }

    // What a fault names: the item's name, else its type, with the text it shows.
    static std::string describe(QQuickItem* item) {
        std::string name =
            item->objectName().isEmpty() ? item->metaObject()->className() : item->objectName().toStdString();
        const QVariant text = item->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            name += " \"" + text.toString().toStdString() + "\"";
        return name;
    }
    // A box that holds the items on it: a popup's own box, or a rectangle drawn with a fill or
    // an edge that has items on it (a card, an icon's square).
    static bool holds(QQuickItem* item) {
        if (item->inherits("QQuickPopupItem")) return true;
        if (!item->inherits("QQuickRectangle") || item->childItems().isEmpty()) return false;
        auto* edge = item->property("border").value<QObject*>();
        const bool edged = edge && edge->property("width").toReal() > 0 &&
                           edge->property("color").value<QColor>().alpha() > 0;
        return edged || item->property("color").value<QColor>().alpha() > 0;
    }
    // Every item shown that draws (texts, pictures, boxes, controls) lies where it can be seen:
    // inside the window, the nearest item that clips it and the box it sits on (within the box's
    // padding), across and down; inside a page that scrolls, anywhere the page scrolls to. Texts
    // are shown whole: none runs past its own box, and none is elided, since the walk's names are
    // of ordinary length (eliding is for long ones) and the style elides button labels too.
    static void expectFits(const std::string& name) {
        const QImage image = picture(name);
        std::vector<std::string> faults;
        auto span = [](QRect r) {
            return std::to_string(r.left()) + ".." + std::to_string(r.right()) + " x " +
                   std::to_string(r.top()) + ".." + std::to_string(r.bottom());
        };
        std::function<void(QQuickItem*, QRect, std::string)> walk = [&](QQuickItem* item, QRect bounds,
                                                                        std::string within) {
            if (!item->isVisible() || item->opacity() <= 0) return;
            const QRect r = rect(item);
            // Layouts, mouse areas and effects only place or take; these draw.
            const bool draws = item->inherits("QQuickText") || item->inherits("QQuickTextInput") ||
                               item->inherits("QQuickImage") || item->inherits("QQuickRectangle") ||
                               item->inherits("QQuickControl");
            if (draws && item->width() > 0 && item->height() > 0 &&
                !bounds.adjusted(-1, -1, 1, 1).contains(r))
                faults.push_back(describe(item) + " spans " + span(r) + ", out of " + within + " " +
                                 span(bounds));
            const bool text = item->inherits("QQuickText"), field = item->inherits("QQuickTextInput");
            if ((text || field) && !item->property("text").toString().isEmpty()) {
                const qreal across = item->width() - item->property("leftPadding").toReal() -
                                     item->property("rightPadding").toReal();
                const qreal down = item->height() - item->property("topPadding").toReal() -
                                   item->property("bottomPadding").toReal();
                const qreal wide = item->property("contentWidth").toReal();
                const qreal high = item->property("contentHeight").toReal();
                if (text && item->property("truncated").toBool())
                    faults.push_back(describe(item) + " is cut short in " + std::to_string(int(across)));
                else if ((!text || item->property("elide").toInt() == Qt::ElideNone) &&
                         (wide > across + 1 || high > down + 1))
                    faults.push_back(describe(item) + " runs past its box: " + std::to_string(int(wide)) +
                                     "x" + std::to_string(int(high)) + " in " + std::to_string(int(across)) +
                                     "x" + std::to_string(int(down)));
            }
            // What its own items may fill.
            const bool scrolls = item->inherits("QQuickFlickable");
            if (scrolls) {
                // As far as it scrolls, in place of what its view shows now.
                auto* content = item->property("contentItem").value<QQuickItem*>();
                const QRectF extent(0, 0, std::max(item->property("contentWidth").toReal(), item->width()),
                                    std::max(item->property("contentHeight").toReal(), item->height()));
                bounds = content->mapRectToScene(extent).toAlignedRect();
                within = "what " + describe(item) + " scrolls to";
            }
            if (holds(item)) {
                const int padding = item->inherits("QQuickRectangle") ? item->property("padding").toInt() : 0;
                bounds = bounds.intersected(r.adjusted(padding, padding, -padding, -padding));
                within = "its box " + describe(item);
            }
            if (item->clip() && !scrolls) {
                bounds = bounds.intersected(r);
                within = "the clipping " + describe(item);
            }
            for (QQuickItem* child : item->childItems()) walk(child, bounds, within);
        };
        // The screen and every popup open over it.
        walk(window->contentItem(), QRect(QPoint(0, 0), window->size()), "the window");
        // The end of a screen that scrolls, to be looked at too.
        if (QQuickItem* screen = current(); screen && !all("frameScroller", screen).empty()) {
            auto* flick = all("frameScroller", screen).front()->property("contentItem").value<QQuickItem*>();
            const qreal most = flick->property("contentHeight").toReal() - flick->height();
            if (most > 0) {
                flick->setProperty("contentY", most);
                picture(name.substr(0, name.size() - 4) + "_end.png");
                flick->setProperty("contentY", 0);
            }
        }
        std::string listed;
        for (const auto& fault : faults) listed += "  " + fault + "\n";
        EXPECT_TRUE(faults.empty()) << name << " at " << window->width() << "x" << window->height() << ":\n"
                                    << listed;
    }

    // --- first-run hints

    // The popup's own box, where it is drawn.
    static QQuickItem* popupBox(QObject* popup) {
        auto* content = popup->property("contentItem").value<QQuickItem*>();
        return content ? content->parentItem() : nullptr;
    }
    // The hints a person sees now: shown and not faded out.
    static std::vector<QObject*> hintsShown() {
        std::vector<QObject*> shown;
        for (QObject* tip : window->findChildren<QObject*>("firstRunTooltip")) {
            QQuickItem* box = popupBox(tip);
            if (tip->property("visible").toBool() && box && box->isVisible() && box->opacity() > 0)
                shown.push_back(tip);
        }
        return shown;
    }
    static std::string shownHints() {
        std::string texts;
        for (QObject* tip : hintsShown())
            texts += "\"" + tip->property("text").toString().toStdString() + "\" ";
        return texts;
    }
    static bool hintShown(const QString& text) {
        auto shown = hintsShown();
        return shown.size() == 1 && shown[0]->property("text").toString() == text;
    }
    // Each hint shown (in the picture of this name, when named) sits at its own control on the
    // screen on top, the control whole in the window; the hint just above or below it, across part
    // of it, over no other text or button; its text drawn on its box. Taken `atOnce`, as soon as
    // a hint appears, without waiting for transitions: no hint is ever drawn without its text.
    static void expectHintsAtTheirControls(const std::string& name, bool atOnce = false) {
        if (!atOnce) nvx::waits::settle(450ms);  // the screen's transitions end
        const QImage image = window->grabWindow();
        if (!name.empty()) keep(image, name);
        const QRect shownArea(QPoint(0, 0), window->size());
        for (QObject* tip : hintsShown()) {
            const std::string text = tip->property("text").toString().toStdString();
            EXPECT_NE(text, "") << name << ": a hint without a text";
            auto* control = tip->property("parent").value<QQuickItem*>();
            ASSERT_NE(control, nullptr) << text;
            bool onTop = false;
            for (QQuickItem* p = control; p; p = p->parentItem()) onTop = onTop || p == current();
            EXPECT_TRUE(onTop) << name << ": \"" << text << "\" is shown over "
                               << currentName().toStdString();
            const QRect at = rect(control), box = rect(popupBox(tip));
            EXPECT_TRUE(control->isVisible() && shownArea.contains(at))
                << name << ": \"" << text << "\" is shown while its control is out of view, at " << at.top();
            EXPECT_TRUE(shownArea.contains(box)) << name << ": \"" << text << "\" runs out of the window";
            const int gap = box.bottom() < at.top() ? at.top() - box.bottom() : box.top() - at.bottom();
            EXPECT_TRUE(gap >= 0 && gap <= 40 && box.left() <= at.right() && box.right() >= at.left())
                << name << ": \"" << text << "\" at " << box.left() << "," << box.top()
                << " is not beside its "
                << "control at " << at.left() << "," << at.top();
            // Over nothing else a person reads or presses.
            std::function<void(QQuickItem*)> under = [&](QQuickItem* item) {
                if (!item->isVisible() || item == control) return;
                const bool reads = (item->inherits("QQuickText") || item->inherits("QQuickTextInput")) &&
                                   !item->property("text").toString().isEmpty();
                if ((reads || item->inherits("QQuickAbstractButton")) && rect(item).intersects(box))
                    ADD_FAILURE() << name << ": \"" << text << "\" covers " << describe(item);
                for (QQuickItem* child : item->childItems()) under(child);
            };
            under(current());
            auto* label = tip->property("contentItem").value<QQuickItem*>();
            ASSERT_NE(label, nullptr);
            const QColor ground = image.pixelColor(box.left() + 3, box.top() + 3);
            EXPECT_GE(strongest(image, rect(label).intersected(box), ground), 3.0)
                << name << ": \"" << text << "\" is an empty box";
        }
    }
    // Turns of the wheel over the page, one at a time, until `until` or the page's end; each time
    // once the page has come to rest, `after`.
    static void scrollPage(bool down, const std::function<bool()>& until,
                           const std::function<void()>& after) {
        QQuickItem* scroller = one("frameScroller", current());
        ASSERT_NE(scroller, nullptr);
        QQuickItem* flick = scroller->property("contentItem").value<QQuickItem*>();
        for (int step = 0; step < 15 && !until(); ++step) {
            const qreal before = flick->property("contentY").toReal();
            wheel(scroller, down, 1);
            runUntil([&] { return !flick->property("moving").toBool(); }, 10s);
            after();
            if (flick->property("contentY").toReal() == before) break;
        }
    }

    static inline Releases released;
    static inline pid_t openbox = -1;
    static inline fs::path home;
    static inline nn::qt::QtEventLoop* loop = nullptr;
    static inline bool destroyed = false;
};

TEST_F(ScreensWalk, FromTheSplashThroughTheFirstScreensToTheDashboard) {
    // The splash holds the user on the missing driver and udev rules, a card for each.
    expectScreen("SplashView");
    ASSERT_TRUE(runUntil([] { return all("permissionButton").size() == 2; }));
    QImage image = picture("walk_01_splash.png");
    expectDrawnAsGiven(image, all("permissionButton")[0], "Install/Verify VirtualDisplay Driver");
    expectDrawnAsGiven(image, all("permissionButton")[1], "Install/Update USB Udev Rules");
    // Centred, as wide as the window less 40 and at most 600.
    for (QQuickItem* button : all("permissionButton")) {
        EXPECT_LE(std::abs(rect(button).center().x() - rect(one("frameContent")).center().x()), 2);
        EXPECT_EQ(button->width(), std::min(window->width() - 40, 600));
    }
    // The frame's title row stays at the top of the card.
    EXPECT_LT(rect(one("permissionsHeading")).top(), 200) << "the content is not at the top";
    EXPECT_GT(rect(one("versionLabel")).top(), window->height() - 150)
        << "the bottom bar is not at the bottom";

    // Installed meanwhile: back in the foreground, the splash leaves for the first run's screen.
    Tools::udev = true;
    QMetaObject::invokeMethod(current()->property("model").value<QObject*>(), "appResumed");
    expectScreen("AppInfoView");
    image = picture("walk_02_app_info.png");
    QQuickItem* docs = one("openDocsButton");
    expectDrawnAsGiven(image, docs, "Open Docs");
    // No gap: the text and its buttons follow the subtitle closely.
    EXPECT_LT(rect(docs).top(), 260) << "a large empty gap above the docs button";
    click("appInfoContinue");

    expectScreen("HomeView");
    QQuickItem* device = one("deviceButton");
    image = picture("walk_03_home.png");
    expectDrawnAsGiven(image, device, "XREAL Air");
    expectDrawnAsGiven(image, one("deviceFreeButton"), "Try Without Glasses");

    click("settingsButton");
    expectScreen("SettingsView");
    image = picture("walk_04_settings.png");
    // The off switches show their track on the dark page.
    for (const char* name : {"vulkanSwitch", "remoteDeviceSwitch"}) {
        QQuickItem* entry = one(name);
        ASSERT_NE(entry, nullptr);
        QQuickItem* track = entry->property("indicator").value<QQuickItem*>();
        ASSERT_NE(track, nullptr);
        const QRect r = rect(track);
        EXPECT_GE(strongest(image, r, image.pixelColor(r.left() - 6, r.center().y())), 1.6) << name;
    }
    // The remote device: home offers it, and its dialog.
    click("remoteDeviceSwitch");
    EXPECT_TRUE(nvx::service<nvx::StorageService>().shouldUseRemoteDevice());
    click("settingsBack");
    expectScreen("HomeView");
    click("deviceFreeButton");
    ASSERT_TRUE(runUntil([] { return opened("kDialog") != nullptr; }));
    image = picture("walk_05_remote_dialog.png");
    expectDrawnAsGiven(image, one("cancelButton"), "Disable Remote Device");
    click("cancelButton");
    ASSERT_TRUE(runUntil([] { return !anyOpen("kDialog"); }));
    EXPECT_FALSE(nvx::service<nvx::StorageService>().shouldUseRemoteDevice());

    click(one("deviceButton"));
    expectScreen("Dashboard");
    image = picture("walk_06_dashboard.png");
    // Each card's arrow sits at the end of its row.
    for (QQuickItem* arrow : all("optionArrow")) {
        QQuickItem* cardItem = arrow;
        while (cardItem && cardItem->objectName() != "dashboardOption") cardItem = cardItem->parentItem();
        ASSERT_NE(cardItem, nullptr);
        EXPECT_LT(rect(cardItem).right() - rect(arrow).right(), 40);
    }
    // Their titles start in one column, whatever the width of each card's symbol.
    std::vector<QQuickItem*> titles;
    for (QQuickItem* option : all("dashboardOption")) titles.push_back(one("optionTitle", option));
    expectOneColumn(titles, "the dashboard's titles");
}

TEST_F(ScreensWalk, TheWorkspaceItsSetupsAndTheEnvironments) {
    toDashboard();
    click(all("optionArrow").at(0));
    expectScreen("ArView");
    ASSERT_TRUE(runUntil([] { return all("monitorRow_3").size() == 1; }));
    QImage image = picture("walk_07_display_choice.png");
    // The rates as the monitors have them, and the rows lined up.
    std::vector<QQuickItem*> rows;
    for (const char* name : {"monitorRow_1", "monitorRow_2", "monitorRow_3"}) rows.push_back(one(name));
    EXPECT_EQ(read(rows[1], "subtitle").toString(), "2560x1440 @ 143.9Hz");
    EXPECT_EQ(read(rows[2], "subtitle").toString(), "1920x1080 @ 59.94Hz");
    EXPECT_EQ(read(rows[0], "subtitle").toString(), "1920x1080 @ 60.0Hz");
    expectOneColumn(
        {one("monitorTitle", rows[0]), one("monitorTitle", rows[1]), one("monitorTitle", rows[2])},
        "the monitors' names");
    {  // The primary display shows a computer in blue, the others a monitor in grey: two pictures.
        const QColor blue("#2196F3"), grey("#9E9E9E");
        auto drawn = [&](QQuickItem* row, QColor colour) {
            QQuickItem* icon = one("iconPicture", row);
            EXPECT_EQ(read(icon, "status").toInt(), 1 /* Image.Ready */) << "the picture was not read";
            std::vector<bool> mask;
            const QRect r = rect(icon);
            int inColour = 0;
            for (int py = r.top(); py <= r.bottom(); ++py)
                for (int px = r.left(); px <= r.right(); ++px) {
                    const QColor pixel = image.pixelColor(px, py);
                    mask.push_back(distance(pixel, image.pixelColor(r.left() - 6, py)) > 120);
                    if (distance(pixel, colour) < 60) ++inColour;
                }
            EXPECT_GE(inColour, 25) << describe(row) << " has no icon in " << colour.name().toStdString();
            return mask;
        };
        const auto computer = drawn(rows[1], blue);
        const auto monitorIcon = drawn(rows[0], grey);
        EXPECT_EQ(drawn(rows[2], grey), monitorIcon);
        ASSERT_EQ(computer.size(), monitorIcon.size());
        int differ = 0;
        for (std::size_t i = 0; i < computer.size(); ++i) differ += computer[i] != monitorIcon[i];
        EXPECT_GE(differ, 40) << "the computer and the monitor are drawn alike";
    }
    QQuickItem* chip = one("primaryChip", rows[1]);
    EXPECT_LT(rect(rows[1]).right() - rect(chip).right(), 40) << "the chip is not at the row's end";

    click(rows[0]);
    ASSERT_TRUE(runUntil([] { return !all("basicSetup").empty(); }));
    image = picture("walk_08_basic_setup.png");
    expectDrawnAsGiven(image, one("advancedButton"), "Advanced");
    // "Launch": the one-time calibration hint.
    click("connectArSpaceButton");
    ASSERT_TRUE(runUntil([] { return opened("kDialog") != nullptr; }));
    image = picture("walk_09_calibrate_hint.png");
    expectDrawnAsGiven(image, one("cancelButton"), "Don't show again");
    click("cancelButton");
    ASSERT_TRUE(runUntil([] { return !anyOpen("kDialog"); }));

    click("advancedButton");
    ASSERT_TRUE(runUntil([] { return all("monitorItem").size() == 2; }));
    click(one("monitorSummary", all("monitorItem")[0]));
    QQuickItem* resolution = one("resolutionDropdown");
    ASSERT_NE(resolution, nullptr);
    image = picture("walk_10_advanced_setup.png");
    EXPECT_EQ(read(one("monitorSummary", all("monitorItem").at(0)), "text").toString(),
              "2560x1440 @143.9Hz ( Rendering: 1080p @60Hz ) \u270E");
    {  // The dropdown's outline on the dark card.
        const QRect r = rect(resolution);
        EXPECT_GE(strongest(image, QRect(r.left() - 1, r.center().y() - 4, 3, 8),
                            image.pixelColor(r.left() - 4, r.center().y())),
                  2.5);
    }
    {  // Trailing buttons at their rows' ends.
        QQuickItem* selector = one("displaySetupSelector");
        EXPECT_LT(rect(selector).right() - rect(one("setupTrailingButton", selector)).right(), 40);
        QQuickItem* tile = all("monitorItem")[0];
        EXPECT_LT(rect(tile).right() - rect(one("removeMonitorButton", tile)).right(), 40);
        expectIconVisible(image, one("removeMonitorButton", tile), "monitor's remove");
    }
    // On the dark card; Escape closes the menu.
    expectCurrentEntryReadable(resolution, "walk_11_resolution_menu.png");

    click(one("displaySetupSelector"), QPointF(60, 30));
    expectScreen("SavedSetups");
    ASSERT_TRUE(runUntil([] { return !all("noSavedSetups").empty(); }));
    image = picture("walk_12_saved_setups.png");
    // The frame keeps its header at the top when the content is short.
    QQuickItem* savedScreen = current();
    EXPECT_LT(rect(one("noSavedSetups")).top(), 260);
    EXPECT_GT(rect(one("versionLabel", savedScreen)).top(), window->height() - 150)
        << "the bottom bar is not at the bottom";
    click(one("backButton", savedScreen));
    expectScreen("ArView");
    // With a layout saved: its card, the delete button at the row's end.
    fake().script(
        "reply 8 " + setupsPayload({{"Desk", 2}}) + "\nreply 9 " +
        windowsPayload({monitor(2, "DELL U2720Q", 2560, 1440, 60), monitor(3, "Side", 1920, 1080, 60)}));
    click(one("displaySetupSelector"), QPointF(60, 30));
    expectScreen("SavedSetups");
    ASSERT_TRUE(runUntil([] { return !all("savedSetupCard").empty(); }));
    image = picture("walk_12b_saved_setup.png");
    {
        QQuickItem* saved = all("savedSetupCard").front();
        EXPECT_EQ(read(one("savedSetupTitle", saved), "text").toString(), "Desk (2 monitors)");
        EXPECT_LT(rect(saved).right() - rect(one("deleteSetupButton", saved)).right(), 40)
            << "the delete button is not at the row's end";
        expectIconVisible(image, one("deleteSetupButton", saved), "saved setup's delete");
    }
    // Chosen: back on the workspace, the selector names it and offers to clear it.
    click(one("savedSetupTitle", all("savedSetupCard").front()));
    expectScreen("ArView");
    ASSERT_TRUE(runUntil([] { return !all("setupSubtitle").empty(); }));
    ASSERT_TRUE(runUntil([] { return read(one("setupSubtitle"), "text").toString() == "Desktops: 2"; }));
    image = picture("walk_12c_setup_chosen.png");
    expectIconVisible(image, one("setupTrailingButton"), "the chosen setup's clear");
    click("setupTrailingButton");
    ASSERT_TRUE(runUntil(
        [] { return read(one("setupSubtitle"), "text").toString() == "Select a saved display setup"; }));

    click("addDesktopButton");
    expectScreen("AddVirtualDisplays");
    picture("walk_13_add_virtual_display.png");
    back("ArView");

    click("immersiveButton");
    expectScreen("ManageEnvironment");
    picture("walk_14_environments.png");
    click("addAssetButton");
    ASSERT_TRUE(runUntil([] { return opened("assetTypeDialog") != nullptr; }));
    image = picture("walk_15_asset_type_dialog.png");
    expectDrawnAsGiven(image, one("assetTypeCancel"), "Cancel");

    // A GLB file: the picker opens at home and lists the .glb files in any case, nothing else.
    click("assetTypeGlb");
    ASSERT_TRUE(runUntil([] { return !all("pickerEntry_lake.glb").empty(); }));
    image = picture("walk_16_glb_picker.png");
    EXPECT_EQ(read(one("pickerFolder"), "text").toString(), QString::fromStdString(home.string()));
    EXPECT_EQ(all("pickerEntry_Scene.GLB").size(), 1u);
    EXPECT_EQ(all("pickerEntry_Worlds").size(), 1u);
    EXPECT_TRUE(all("pickerEntry_notes.txt").empty());
    EXPECT_TRUE(all("pickerEntry_pack.zip").empty());
    click("pickerEntry_Scene.GLB");
    click("pickerOpen");
    ASSERT_TRUE(runUntil([] { return opened("assetNameDialog") != nullptr; }));
    EXPECT_EQ(read(one("assetNameField"), "text").toString(), "Scene");
    // Emptied, its hint shows on the light dialog.
    click("assetNameField");
    keys("ctrl+a BackSpace");
    image = picture("walk_17_asset_name_dialog.png");
    expectHintAndOutlineVisible(image, one("assetNameField"), "asset name");
    click("assetNameCancel");
    ASSERT_TRUE(runUntil([] { return !anyOpen("assetNameDialog"); }));

    // A glTF folder: the folders, and the model of the folder shown, in upper case too.
    click("addAssetButton");
    ASSERT_TRUE(runUntil([] { return opened("assetTypeDialog") != nullptr; }));
    click("assetTypeFolder");
    click("pickerEntry_Worlds");
    click("pickerEntry_Forest");
    ASSERT_TRUE(runUntil([] { return !all("pickerEntry_FOREST.GLTF").empty(); }));
    EXPECT_TRUE(all("pickerEntry_forest.bin").empty());
    image = picture("walk_18_folder_picker.png");
    expectDrawnAsGiven(image, one("pickerOpen"), "Select Folder");
    click("pickerCancel");
    ASSERT_TRUE(runUntil([] { return !anyOpen("assetFilePicker"); }));
    back("ArView");
    back("Dashboard");
}

TEST_F(ScreensWalk, GameModeAndItsHandlerDialogs) {
    toDashboard();
    click(all("optionArrow").at(2));
    expectScreen("GamingModeView");
    {  // Started, the mouse handler's icon square turns darker.
        QQuickItem* card = one("mouseCard");
        QQuickItem* square = one("iconSquare", card);
        auto tint = [&](const QImage& image) {
            const QRect r = rect(square);
            return image.pixelColor(r.left() + 3, r.center().y());
        };
        const QColor stopped = tint(picture("walk_19_game_mode.png"));
        click(one("actionButton", card));
        ASSERT_TRUE(
            runUntil([&] { return read(one("actionButton", card), "text").toString().endsWith("Stop"); }));
        const QColor running = tint(picture("walk_19b_mouse_handler_running.png"));
        EXPECT_LT(luminance(running), luminance(stopped))
            << "running " << running.name().toStdString() << ", stopped " << stopped.name().toStdString();
        EXPECT_GE(contrast(running, stopped), 1.3);
        click(one("actionButton", card));
        ASSERT_TRUE(
            runUntil([&] { return read(one("actionButton", card), "text").toString().endsWith("Start"); }));
    }

    // The mouse handler's dialog: its off switch and its emptied field's hint on the light dialog.
    click(one("editButton", one("mouseCard")));
    ASSERT_TRUE(runUntil([] { return opened("mouseEventHandlerConfigEditDialog") != nullptr; }));
    click("mouseSensitivityInput");
    keys("ctrl+a BackSpace");
    QImage image = picture("walk_20_mouse_dialog.png");
    expectHintAndOutlineVisible(image, one("mouseSensitivityInput"), "mouse sensitivity");
    {
        QQuickItem* invert = one("invertMouseSwitch");
        ASSERT_NE(invert, nullptr);
        ASSERT_FALSE(invert->property("checked").toBool());
        QQuickItem* track = invert->property("indicator").value<QQuickItem*>();
        const QRect r = rect(track);
        EXPECT_GE(strongest(image, r, image.pixelColor(r.left() - 6, r.center().y())), 2.5) << "no track";
    }
    click("cancelButton");
    ASSERT_TRUE(runUntil([] { return !anyOpen("mouseEventHandlerConfigEditDialog"); }));

    // OpenTrack's dialog in a window too low for its fields: they scroll, and Save stays in view
    // below them, clear of the scrolled area and its scroll bar.
    const QSize size = window->size();
    window->resize(size.width(), 600);
    ASSERT_TRUE(runUntil([&] { return window->height() == 600; }));
    click(one("editButton", one("openTrackCard")));
    ASSERT_TRUE(runUntil([] { return opened("openTrackDialog") != nullptr; }));
    image = picture("walk_21_opentrack_dialog.png");
    {
        QQuickItem* dialogItem = opened("openTrackDialog");
        QQuickItem* save = one("saveButton", dialogItem);
        QQuickItem* fields = one("formScroller", dialogItem);
        auto* flick = fields ? fields->property("contentItem").value<QQuickItem*>() : nullptr;
        EXPECT_GT(flick ? flick->property("contentHeight").toReal() - flick->height() : 0.0, 50)
            << "the fields do not scroll";
        EXPECT_FALSE(rect(save).intersects(rect(fields))) << "Save lies inside the scrolled area";
        EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(rect(save))) << "Save is out of the window";
        expectDrawnAsGiven(image, save, "Save");
        expectOneColumn(
            {one("hostInput", dialogItem), one("portInput", dialogItem), one("sensitivityInput", dialogItem)},
            "the OpenTrack fields");
    }
    click(one("cancelButton", opened("openTrackDialog")));
    ASSERT_TRUE(runUntil([] { return !anyOpen("openTrackDialog"); }));
    window->resize(size);
    ASSERT_TRUE(runUntil([&] { return window->size() == size; }));

    // "Cancel" in the SteamVR settings, where the configuration screen shows them: back to game
    // mode, the edit dropped.
    ASSERT_NE(openSteamVRConfig(), nullptr);
    QQuickItem* editor = one("steamVRSettings");
    click(one("portInput", editor));
    keys("ctrl+a 5 6 5 6");
    ASSERT_EQ(read(one("portInput", editor), "text").toString(), "5656");
    picture("walk_21b_steamvr_before_cancel.png");
    click(one("cancelButton", editor));
    expectScreen("GamingModeView");
    EXPECT_EQ(read(one("cardSubtitle", one("steamVRCard")), "text").toString(), "127.0.0.1:4242");
}

TEST_F(ScreensWalk, TheSteamVRConfigurationWithItsPopupsWheelAndReset) {
    toDashboard();
    click(all("optionArrow").at(2));
    expectScreen("GamingModeView");
    QObject* model = openSteamVRConfig();
    ASSERT_NE(model, nullptr);
    picture("walk_22_steamvr.png");
    {
        QQuickItem* editor = one("steamVRSettings");
        expectOneColumn({one("hostInput", editor), one("portInput", editor), one("sensitivityInput", editor)},
                        "the SteamVR fields");
    }
    // On the light card.
    expectCurrentEntryReadable(one("pose_reset_keyBox"), "walk_22b_pose_reset_key_menu.png");
    QImage image;
    // An emptied number field shows its hint and its box on the light card.
    click("window_widthInput");
    keys("ctrl+a BackSpace");
    ASSERT_EQ(model->property("fields").toMap()["window_width"].toString(), "");
    image = picture("walk_23_steamvr_hint.png");
    expectHintAndOutlineVisible(image, one("window_widthInput"), "window width");

    // The wheel over the embedded network editor scrolls the page.
    QQuickItem* editor = one("steamVRSettings");
    reveal(one("hostInput", editor));
    QQuickItem* frame = page(editor);
    ASSERT_NE(frame, nullptr);
    const qreal before = frame->property("contentY").toReal();
    wheel(one("portInput", editor), true, 3);
    EXPECT_TRUE(runUntil([&] { return frame->property("contentY").toReal() > before + 40; }, 20s))
        << "the page did not scroll: " << before << " -> " << frame->property("contentY").toReal();
    if (QQuickItem* inner = one("formScroller", editor)) {
        EXPECT_EQ(inner->property("contentItem").value<QQuickItem*>()->property("contentY").toReal(), 0);
    }

    // A user setting, picked through its dropdowns' popups: the card stays and changes.
    click("addUserSetting");
    ASSERT_TRUE(runUntil([] { return !all("userSetting_0").empty(); }));
    QPointer<QQuickItem> card = one("userSetting_0");
    ASSERT_TRUE(card);
    click(one("expandButton", card));
    ASSERT_TRUE(card) << "the card was destroyed by a click on its own button";
    ASSERT_TRUE(card->property("expanded").toBool());
    struct Pick {
        const char* box;
        const char* entry;
        const char* role;
        const char* value;
        const char* subtitle;
    };
    for (const Pick& step :
         {Pick{"user_key_typeBox", "Hold", "keyType", "hold", "Type: Hold"},
          Pick{"user_load_keyBox", "NUMPAD2", "loadKey", "VK_NUMPAD2", "Load: NUMPAD2 \u2022 Type: Hold"},
          Pick{"user_key_typeBox", "Toggle", "keyType", "toggle", "Load: NUMPAD2 \u2022 Type: Toggle"}}) {
        QQuickItem* box = one(step.box, card);
        ASSERT_NE(box, nullptr) << step.box;
        click(box);
        QObject* popup = box->property("popup").value<QObject*>();
        ASSERT_TRUE(runUntil([&] { return popup->property("opened").toBool(); })) << step.box;
        int index = -1;
        for (int i = 0; i < box->property("count").toInt(); ++i) {
            QString text;
            QMetaObject::invokeMethod(box, "textAt", Q_RETURN_ARG(QString, text), Q_ARG(int, i));
            if (text == step.entry) index = i;
        }
        ASSERT_GE(index, 0) << step.entry;
        QQuickItem* entry = menuEntry(box, index);
        ASSERT_NE(entry, nullptr);
        if (std::string(step.entry) == "NUMPAD2") picture("walk_24_user_key_menu.png");
        click(entry);
        ASSERT_TRUE(runUntil([&] { return !popup->property("visible").toBool(); }));
        ASSERT_TRUE(card) << "the card was destroyed by a pick in its own dropdown";
        EXPECT_EQ(all("userSetting_0").size(), 1u);
        EXPECT_EQ(all("userSetting_0")[0], card.data()) << "the card was built anew";
        EXPECT_EQ(model->property("rows").toList()[0].toMap()[step.role].toString(), step.value);
        EXPECT_EQ(read(one("sectionSubtitle", card), "text").toString(), QString(step.subtitle));
        EXPECT_EQ(box->property("displayText").toString(), step.entry);
    }
    reveal(one("addUserSetting"));
    image = picture("walk_25_user_setting.png");
    expectDrawnAsGiven(image, one("addUserSetting"), "Add User Setting");
    {  // A dropdown's outline on the white card, and an empty number field's hint.
        const QRect r = rect(one("user_store_keyBox", card));
        EXPECT_GE(strongest(image, QRect(r.left() - 1, r.center().y() - 4, 3, 8),
                            image.pixelColor(r.left() - 4, r.center().y())),
                  2.5);
        expectHintAndOutlineVisible(image, one("user_depthInput", card), "user depth");
        expectIconVisible(image, one("removeUserSetting", card), "user setting's remove");
    }

    // A second setting, then the first removed with its own button: the second moves up.
    click("addUserSetting");
    ASSERT_TRUE(runUntil([] { return !all("userSetting_1").empty(); }));
    click(one("removeUserSetting", card));
    ASSERT_TRUE(runUntil([&] { return !card && all("userSetting_1").empty(); }));
    QQuickItem* moved = one("userSetting_0");
    EXPECT_EQ(read(one("sectionTitle", moved), "text").toString(), "User Setting 1");
    EXPECT_EQ(read(one("sectionSubtitle", moved), "text").toString(), "No configuration");
    EXPECT_EQ(model->property("rows").toList().size(), 1);

    // The actions panel, and the reset's question with its red "Reset".
    click("menuButton");
    ASSERT_TRUE(runUntil([] { return opened("actionsPanel") != nullptr; }));
    picture("walk_26_actions_panel.png");
    expectOneColumn(all("actionTitle", opened("actionsPanel")), "the actions' titles");
    click("action_reset");
    ASSERT_TRUE(runUntil([] { return opened("kDialog") != nullptr; }));
    image = picture("walk_27_reset_dialog.png");
    {
        QQuickItem* reset = one("confirmButton");
        expectDrawnAsGiven(image, reset, "Reset");
        const QRect r = rect(reset);
        const QColor drawn = image.pixelColor(r.left() + 8, r.center().y());
        EXPECT_GT(drawn.red(), 150) << drawn.name().toStdString();
        EXPECT_GT(drawn.red(), drawn.green() + 80)
            << "Reset is not drawn in red: " << drawn.name().toStdString();
        EXPECT_GT(drawn.red(), drawn.blue() + 80)
            << "Reset is not drawn in red: " << drawn.name().toStdString();
    }
    click("cancelButton");
    ASSERT_TRUE(runUntil([] { return !anyOpen("kDialog"); }));
    back("GamingModeView");
}

TEST_F(ScreensWalk, EveryScreenFitsTheSmallestWindow) {
    const QSize smallest = window->minimumSize();
    ASSERT_GE(smallest.width(), 320);
    ASSERT_GE(smallest.height(), 240);
    const RestoredSize restore;
    // Made smaller than that by the person's window manager, the window keeps its smallest size.
    xdo("windowsize --sync " + std::to_string(window->winId()) + " 200 150");
    ASSERT_TRUE(runUntil([&] { return window->size() == smallest; }, 20s))
        << window->width() << "x" << window->height();
    if (showing("SplashView")) {
        ASSERT_TRUE(runUntil([] { return all("permissionButton").size() == 2; }));
        expectFits("small_01_splash.png");
    }
    toDashboard();
    auto& router = nvx::AppRouter::instance();
    router.push("AppInfoView");
    expectScreen("AppInfoView");
    expectFits("small_02_app_info.png");
    router.go("HomeView", false);
    expectScreen("HomeView");
    expectFits("small_03_home.png");
    click("settingsButton");
    expectScreen("SettingsView");
    expectFits("small_04_settings.png");
    click("settingsBack");
    expectScreen("HomeView");
    click("deviceButton");
    expectScreen("Dashboard");
    expectFits("small_05_dashboard.png");

    click(all("optionArrow").at(0));
    expectScreen("ArView");
    // The glasses' display as an earlier leg in this process may have chosen it: chosen again.
    ASSERT_TRUE(
        runUntil([] { return all("monitorRow_3").size() == 1 || !all("arSpaceDesktopLine").empty(); }));
    if (all("monitorRow_3").empty()) click("arSpaceDesktopLine");
    ASSERT_TRUE(runUntil([] { return all("monitorRow_3").size() == 1; }));
    expectFits("small_06_display_choice.png");
    click(one("monitorRow_1"));
    ASSERT_TRUE(runUntil([] { return !all("basicSetup").empty(); }));
    expectFits("small_07_basic_setup.png");
    click("advancedButton");
    ASSERT_TRUE(runUntil([] { return all("monitorItem").size() == 2; }));
    click(one("monitorSummary", all("monitorItem")[0]));
    expectFits("small_08_advanced_setup.png");
    // With a layout saved: its card.
    fake().script("reply 8 " + setupsPayload({{"Desk", 2}}));
    click(one("displaySetupSelector"), QPointF(30, 30));
    expectScreen("SavedSetups");
    ASSERT_TRUE(runUntil([] { return !all("savedSetupCard").empty(); }));
    expectFits("small_09_saved_setups.png");
    back("ArView");
    click("addDesktopButton");
    expectScreen("AddVirtualDisplays");
    expectFits("small_10_add_virtual_display.png");
    back("ArView");
    click("immersiveButton");
    expectScreen("ManageEnvironment");
    expectFits("small_11_environments.png");
    click("addAssetButton");
    ASSERT_TRUE(runUntil([] { return opened("assetTypeDialog") != nullptr; }));
    expectFits("small_12_asset_type_dialog.png");
    click("assetTypeGlb");
    ASSERT_TRUE(runUntil([] { return !all("pickerEntry_lake.glb").empty(); }));
    expectFits("small_13_glb_picker.png");
    click("pickerEntry_Scene.GLB");
    click("pickerOpen");
    ASSERT_TRUE(runUntil([] { return opened("assetNameDialog") != nullptr; }));
    expectFits("small_13b_asset_name_dialog.png");
    click("assetNameCancel");
    ASSERT_TRUE(runUntil([] { return !anyOpen("assetNameDialog"); }));
    back("ArView");
    back("Dashboard");

    click(all("optionArrow").at(2));
    expectScreen("GamingModeView");
    expectFits("small_14_game_mode.png");
    click(one("editButton", one("mouseCard")));
    ASSERT_TRUE(runUntil([] { return opened("mouseEventHandlerConfigEditDialog") != nullptr; }));
    expectFits("small_15_mouse_dialog.png");
    click("cancelButton");
    ASSERT_TRUE(runUntil([] { return !anyOpen("mouseEventHandlerConfigEditDialog"); }));
    click(one("editButton", one("openTrackCard")));
    ASSERT_TRUE(runUntil([] { return opened("openTrackDialog") != nullptr; }));
    expectFits("small_16_opentrack_dialog.png");
    click(one("cancelButton", opened("openTrackDialog")));
    ASSERT_TRUE(runUntil([] { return !anyOpen("openTrackDialog"); }));
    ASSERT_NE(openSteamVRConfig(), nullptr);
    expectFits("small_17_steamvr.png");
    // A user setting opened, its dropdowns and fields shown; then removed again.
    click("addUserSetting");
    ASSERT_TRUE(runUntil([] { return !all("userSetting_0").empty(); }));
    click(one("expandButton", one("userSetting_0")));
    ASSERT_TRUE(runUntil([] { return !all("user_store_keyBox").empty(); }));
    reveal(one("user_depthInput"));
    expectFits("small_17b_user_setting.png");
    click(one("removeUserSetting", one("userSetting_0")));
    ASSERT_TRUE(runUntil([] { return all("userSetting_0").empty(); }));
    click("menuButton");
    ASSERT_TRUE(runUntil([] { return opened("actionsPanel") != nullptr; }));
    expectFits("small_18_actions_panel.png");
    click("action_reset");
    ASSERT_TRUE(runUntil([] { return opened("kDialog") != nullptr; }));
    expectFits("small_19_reset_dialog.png");
    click("cancelButton");
    ASSERT_TRUE(runUntil([] { return !anyOpen("kDialog"); }));
    back("GamingModeView");

    showDonationDialog();
    expectFits("small_20_donation_dialog.png");
    keys("Escape");
    ASSERT_TRUE(runUntil([] { return !anyOpen("donationDialog"); }));

    showUpdateScreen();
    expectFits("small_21_update.png");
    router.go("Dashboard", false);
    expectScreen("Dashboard");
}

TEST_F(ScreensWalk, AFirstRunHintShowsAtItsControlOnlyWhileItsScreenIsOnTop) {
    const RestoredSize restore;
    const std::string id = std::to_string(window->winId());
    auto resize = [&](int width, int height) {
        xdo("windowsize --sync " + id + " " + std::to_string(width) + " " + std::to_string(height));
        ASSERT_TRUE(runUntil([&] { return window->size() == QSize(width, height); }, 20s))
            << window->width() << "x" << window->height();
    };
    toDashboard();
    // As on a first run: no hint seen yet.
    auto& storage = nvx::service<nvx::StorageService>();
    for (const char* key : {"connect_ar_space_button", "basic_button", "advanced_button"})
        storage.store().remove(QString("tooltip.") + key);

    click(all("optionArrow").at(1));
    expectScreen("ArView");
    ASSERT_TRUE(runUntil([] { return !all("monitorRow_1").empty() || !all("advancedSetup").empty(); }));
    if (all("advancedSetup").empty()) click(one("monitorRow_1"));
    ASSERT_TRUE(runUntil([] { return all("monitorItem").size() == 2; }));
    // The hints wait for the person however long the walk takes: no time-out.
    ASSERT_TRUE(runUntil([] { return window->findChildren<QObject*>("firstRunTooltip").size() == 2; }));
    for (QObject* tip : window->findChildren<QObject*>("firstRunTooltip")) tip->setProperty("timeout", 0);

    const QString launchHint = "After setting up, click on button to launch ArSpace";
    const QString basicHint = "Click to switch to basic setup";
    ASSERT_TRUE(runUntil([&] { return hintShown(launchHint); }, 20s));
    expectHintsAtTheirControls("walk_34_hint_at_launch.png", true);

    // In the smallest window the page scrolls: the hint goes with its control and comes back with it.
    resize(680, 480);
    QQuickItem* launch = one("connectArSpaceButton");
    settled(launch);
    expectHintsAtTheirControls("walk_35_hint_small_window.png");
    EXPECT_TRUE(hintShown(launchHint));
    scrollPage(
        true, [&] { return rect(launch).bottom() < 0; }, [] { expectHintsAtTheirControls(""); });
    ASSERT_LT(rect(launch).bottom(), 0) << "the page did not scroll the launch button away";
    expectHintsAtTheirControls("walk_36_hint_scrolled_away.png");
    EXPECT_TRUE(hintsShown().empty()) << shownHints();
    EXPECT_TRUE(storage.canShowTooltip("connect_ar_space_button"))
        << "scrolled away, the hint counts as seen";
    scrollPage(
        false, [&] { return rect(launch).top() > 0 && hintShown(launchHint); },
        [] { expectHintsAtTheirControls(""); });
    EXPECT_TRUE(runUntil([&] { return hintShown(launchHint); }, 20s)) << "the hint did not come back";
    expectHintsAtTheirControls("walk_37_hint_back_at_launch.png");

    // A saved setups' screen over the workspace: the press on the selector dismisses the launch hint,
    // as any press beside it does, and the next hint waits for its own screen.
    fake().script("reply 8 " + setupsPayload({{"Desk", 2}}));
    click(one("displaySetupSelector"), QPointF(60, 30));
    expectScreen("SavedSetups");
    ASSERT_TRUE(runUntil([] { return !all("savedSetupCard").empty(); }));
    EXPECT_TRUE(runUntil([] { return hintsShown().empty(); }, 15s))
        << shownHints() << " over the saved setups";
    expectHintsAtTheirControls("walk_38_saved_setups_without_hint.png");
    EXPECT_FALSE(storage.canShowTooltip("connect_ar_space_button"));
    EXPECT_TRUE(storage.canShowTooltip("basic_button"))
        << "hidden by the screen over it, the hint counts as seen";

    // Back on the workspace: the next hint at its control, also at the window's next size.
    click(one("backButton", current()));
    expectScreen("ArView");
    EXPECT_TRUE(runUntil([&] { return hintShown(basicHint); }, 20s)) << "the hint did not come back";
    expectHintsAtTheirControls("walk_39_hint_back_at_basic.png", true);
    QQuickItem* basic = one("basicButton");
    scrollPage(
        true, [&] { return rect(basic).bottom() < 0; }, [] { expectHintsAtTheirControls(""); });
    EXPECT_TRUE(hintsShown().empty()) << shownHints();
    scrollPage(
        false, [&] { return rect(basic).top() > 0 && hintShown(basicHint); },
        [] { expectHintsAtTheirControls(""); });
    resize(1024, 720);
    settled(basic);
    EXPECT_TRUE(runUntil([&] { return hintShown(basicHint); }, 20s)) << "the hint did not come back";
    expectHintsAtTheirControls("walk_40_hint_at_basic_wider.png");

    // A press beside it dismisses it for good.
    click(one("arViewTitle"));
    EXPECT_TRUE(runUntil([&] { return hintsShown().empty() && !storage.canShowTooltip("basic_button"); }));
}

TEST_F(ScreensWalk, TheKeyboardFocusShowsOnTheDarkPageAndOnALightDialog) {
    // The splash's footer, when this leg starts the app.
    if (showing("SplashView")) {
        ASSERT_TRUE(runUntil([] { return all("permissionButton").size() == 2; }));
        expectFocusShownAtEachStop({"refreshButton", "checkUpdateButton", "permissionButton"},
                                   "walk_31_splash_focus.png");
    }
    toDashboard();
    nvx::AppRouter::instance().go("HomeView", false);
    expectScreen("HomeView");
    expectFocusShownAtEachStop({"deviceFreeButton", "settingsButton", "deviceButton"},
                               "walk_32_home_focus.png");
    click("deviceButton");
    expectScreen("Dashboard");
    click(all("optionArrow").at(2));
    expectScreen("GamingModeView");
    click(one("editButton", one("mouseCard")));
    ASSERT_TRUE(runUntil([] { return opened("mouseEventHandlerConfigEditDialog") != nullptr; }));
    expectFocusShownAtEachStop({"invertMouseSwitch", "mouseSensitivityInput", "cancelButton", "saveButton"},
                               "walk_33_dialog_focus.png");
    keys("Escape");
    ASSERT_TRUE(runUntil([] { return !anyOpen("mouseEventHandlerConfigEditDialog"); }));
}

// In the smallest window, through a dialog whose fields scroll and a screen far longer than the
// window: what the keyboard focuses is brought into view.
TEST_F(ScreensWalk, TheKeyboardFocusIsBroughtIntoViewInTheSmallestWindow) {
    const RestoredSize restore;
    xdo("windowsize --sync " + std::to_string(window->winId()) + " 200 150");
    ASSERT_TRUE(runUntil([&] { return window->size() == window->minimumSize(); }, 20s))
        << window->width() << "x" << window->height();
    toDashboard();
    click(all("optionArrow").at(2));
    expectScreen("GamingModeView");
    click(one("editButton", one("openTrackCard")));
    ASSERT_TRUE(runUntil([] { return opened("openTrackDialog") != nullptr; }));
    expectFocusShownAtEachStop({"sensitivityInput", "invertRollSwitch", "saveButton"},
                               "walk_41_opentrack_focus_small.png");
    keys("Escape");
    ASSERT_TRUE(runUntil([] { return !anyOpen("openTrackDialog"); }));
    ASSERT_NE(openSteamVRConfig(), nullptr);
    expectFocusShownAtEachStop({"cancelButton", "portInput", "window_widthInput", "async_enableSwitch"},
                               "walk_42_steamvr_focus_small.png");
    back("GamingModeView");
}

// From the keyboard alone, as a person without a mouse: Tab and Shift+Tab stop at every control
// of each screen in the order the screen is read (the frame's title row, the content, the bottom
// bar), Enter, the keypad's Enter and Space press what has the focus, and the arrow keys go
// through the lists and the grid of layouts. Here the first screens and the quick start.
TEST_F(ScreensWalk, TheDashboardAndTheQuickStartFromTheKeyboard) {
    toDashboard();
    nvx::AppRouter::instance().go("HomeView", false);
    expectScreen("HomeView");
    expectTabOrder({"settingsButton", "deviceButton", "deviceFreeButton"}, "home");
    tabTo("deviceButton");
    keys("Return");
    expectScreen("Dashboard");
    expectTabOrder(
        {"disconnectButton", "optionButton_0", "optionButton_1", "optionButton_2", "optionButton_3"},
        "dashboard");
    expectFocusShownAtEachStop({"optionButton_0", "optionButton_3"}, "walk_43_dashboard_focus.png");
    tabTo("optionButton_0");
    expectSteps({{"Down", "optionButton_1"},
                 {"Down", "optionButton_2"},
                 {"Down", "optionButton_3"},
                 {"Down", "optionButton_3"},
                 {"Up", "optionButton_2"},
                 {"Up", "optionButton_1"},
                 {"Up", "optionButton_0"},
                 {"Up", "optionButton_0"}},
                "the dashboard's options");
    keys("KP_Enter");
    expectScreen("ArView");

    // The display choice: the monitors' rows take the focus, and the arrows go along them.
    ASSERT_TRUE(runUntil([] { return !all("monitorRow_3").empty() || !all("arSpaceDesktopLine").empty(); }));
    if (all("monitorRow_3").empty()) {
        tabTo("arSpaceDesktopLine");
        keys("space");
    }
    ASSERT_TRUE(runUntil([] { return all("monitorRow_3").size() == 1; }));
    expectTabOrder({"backButton", "settingsButton", "refreshMonitorsButton", "monitorRow_1", "monitorRow_2",
                    "monitorRow_3", "disconnectButton"},
                   "display choice");
    expectFocusShownAtEachStop({"monitorRow_1", "monitorRow_2", "monitorRow_3"},
                               "walk_44_display_choice_focus.png");
    tabTo("monitorRow_1");
    expectSteps({{"Down", "monitorRow_2"},
                 {"Down", "monitorRow_3"},
                 {"Down", "monitorRow_3"},
                 {"Right", "monitorRow_3"},
                 {"Up", "monitorRow_2"},
                 {"Up", "monitorRow_1"},
                 {"Up", "monitorRow_1"}},
                "the monitors");
    keys("KP_Enter");
    ASSERT_TRUE(runUntil([] { return !all("basicSetup").empty(); })) << "the keypad's Enter chose no monitor";

    // The quick start: its header, the action buttons along a row, the picker, the layouts' grid.
    QStringList tiles;
    for (const char* layout :
         {"ultrawide219", "single", "g1x2", "g1x3", "g2x1", "g2x2", "g2x3", "g3x2", "g3x1", "g3x3"})
        tiles << QString("layoutTile_") + layout;
    expectTabOrder(QStringList{"backButton", "settingsButton", "arSpaceDesktopLine", "advancedButton",
                               "connectArSpaceButton", "addDesktopButton", "removeAllButton",
                               "immersiveButton", "displayResolutionPicker"} +
                       tiles + QStringList{"disconnectButton"},
                   "basic setup");
    expectFocusShownAtEachStop({"layoutTile_g1x2", "layoutTile_g3x3", "arSpaceDesktopLine"},
                               "walk_45_basic_setup_focus.png");
    tabTo("addDesktopButton");
    expectSteps({{"Right", "removeAllButton"},
                 {"Right", "immersiveButton"},
                 {"Right", "immersiveButton"},
                 {"Down", "immersiveButton"},
                 {"Left", "removeAllButton"}},
                "the action buttons");
    tabTo("layoutTile_ultrawide219");
    expectSteps({{"Right", "layoutTile_single"},
                 {"Down", "layoutTile_g2x1"},
                 {"Down", "layoutTile_g3x2"},
                 {"Down", "layoutTile_g3x2"},
                 {"Right", "layoutTile_g3x1"},
                 {"Right", "layoutTile_g3x3"},
                 {"Right", "layoutTile_g3x3"},
                 {"Up", "layoutTile_g2x3"},
                 {"Left", "layoutTile_g2x2"}},
                "the layouts");
    // Each of the three keys chooses the layout it is on.
    for (const auto& [key, layout] : std::vector<std::pair<const char*, const char*>>{
             {"Return", "layoutTile_g2x2"}, {"KP_Enter", "layoutTile_g2x1"}, {"space", "layoutTile_g1x3"}}) {
        if (focused() != layout) keys("Left");
        ASSERT_EQ(focused(), layout);
        keys(key);
        // Named outside the lambda: clang before 16 cannot capture a structured binding.
        const char* const tile = layout;
        EXPECT_TRUE(runUntil([&] { return read(one(tile), "selected").toBool(); }))
            << key << " did not choose " << layout;
    }
    tabTo("advancedButton");
    keys("Return");
    EXPECT_TRUE(runUntil([] { return all("monitorItem").size() == 2; }))
        << "Enter did not switch to the custom setup";
}

// The custom setup from the keyboard: the refresh in its title, the saved layouts' chooser, each
// monitor's switch, line and buttons, a monitor opened to its two dropdowns; the saved layouts'
// screen, a layout chosen there and cleared again.
TEST_F(ScreensWalk, TheCustomSetupAndItsSavedLayoutsFromTheKeyboard) {
    toDashboard();
    tabTo("optionButton_1");
    keys("Return");
    expectScreen("ArView");
    ASSERT_TRUE(runUntil([] { return !all("monitorRow_1").empty() || !all("advancedSetup").empty(); }));
    if (all("advancedSetup").empty()) {
        tabTo("monitorRow_1");
        keys("Return");
    }
    ASSERT_TRUE(runUntil([] { return all("monitorItem").size() == 2; }));
    const QStringList monitorStops{"enabledSwitch", "monitorSummaryButton", "cloneMonitorButton",
                                   "removeMonitorButton"};
    const QStringList head{
        "backButton",           "settingsButton",   "arSpaceDesktopLine", "desktopsTitle",   "basicButton",
        "connectArSpaceButton", "addDesktopButton", "removeAllButton",    "immersiveButton", "setupRow"};
    expectTabOrder(head + monitorStops + monitorStops + QStringList{"disconnectButton"}, "custom setup");
    expectFocusShownAtEachStop({"desktopsTitle", "setupRow", "monitorSummaryButton"},
                               "walk_46_custom_setup_focus.png");
    tabTo("monitorSummaryButton", all("monitorItem")[0]);
    keys("KP_Enter");
    ASSERT_TRUE(runUntil([] { return !all("resolutionDropdown").empty(); })) << "the monitor did not open";
    expectTabOrder(head + monitorStops + QStringList{"resolutionDropdown", "fpsDropdown"} + monitorStops +
                       QStringList{"disconnectButton"},
                   "custom setup with a monitor opened");
    tabTo("enabledSwitch", all("monitorItem")[1]);
    const bool on = read(focus(), "checked").toBool();
    keys("Return");
    EXPECT_TRUE(runUntil([&] {
        return read(one("enabledSwitch", all("monitorItem")[1]), "checked").toBool() != on;
    })) << "Enter did not turn the monitor's switch";

    // The saved layouts: a card, its delete beside it; the card chosen from the keyboard.
    fake().script(
        "reply 8 " + setupsPayload({{"Desk", 2}}) + "\nreply 9 " +
        windowsPayload({monitor(2, "DELL U2720Q", 2560, 1440, 60), monitor(3, "Side", 1920, 1080, 60)}));
    tabTo("setupRow");
    keys("Return");
    expectScreen("SavedSetups");
    ASSERT_TRUE(runUntil([] { return !all("savedSetupCard").empty(); }));
    expectTabOrder({"backButton", "savedSetupButton", "deleteSetupButton"}, "saved setups");
    expectFocusShownAtEachStop({"savedSetupButton", "deleteSetupButton"}, "walk_47_saved_setups_focus.png");
    tabTo("savedSetupButton");
    expectSteps({{"Right", "deleteSetupButton"}, {"Left", "savedSetupButton"}}, "the saved layout's card");
    keys("Return");
    expectScreen("ArView");
    ASSERT_TRUE(runUntil([] { return read(one("setupSubtitle"), "text").toString() == "Desktops: 2"; }));
    // Chosen, the chooser's clear takes the focus in place of its row, and gives it back.
    tabTo("setupTrailingButton");
    keys("Return");
    EXPECT_TRUE(runUntil(
        [] { return read(one("setupSubtitle"), "text").toString() == "Select a saved display setup"; }));
    EXPECT_TRUE(runUntil([] { return focused() == "setupRow"; })) << "on " << focused().toStdString();
    tabTo("backButton");
    keys("space");
    expectScreen("Dashboard");
}

// The environments from the keyboard: the dialog of what to add, the arrows along it and Escape
// back to its button; the GLB file's picker, its entries one stop of Tab, the arrows along them and
// Enter into a folder.
TEST_F(ScreensWalk, TheEnvironmentsAndTheirPickerFromTheKeyboard) {
    toDashboard();
    tabTo("optionButton_3");
    keys("Return");
    expectScreen("ManageEnvironment");
    expectTabOrder(
        {"backButton", "assetsInfoButton", "addAssetButton", "refreshAssetsButton", "addAssetEmptyButton"},
        "environments");
    tabTo("addAssetButton");
    keys("Return");
    ASSERT_TRUE(runUntil([] { return opened("assetTypeDialog") != nullptr; }));
    expectTabOrder({"assetTypeFolder", "assetTypeZip", "assetTypeGlb", "assetTypeManage", "assetTypeCancel"},
                   "what to add");
    expectFocusShownAtEachStop({"assetTypeFolder", "assetTypeManage"}, "walk_48_asset_type_focus.png");
    tabTo("assetTypeFolder");
    expectSteps({{"Down", "assetTypeZip"},
                 {"Down", "assetTypeGlb"},
                 {"Down", "assetTypeManage"},
                 {"Down", "assetTypeManage"},
                 {"Up", "assetTypeGlb"}},
                "what to add");
    expectEscapeCloses("assetTypeDialog", "addAssetButton");
    keys("Return");
    ASSERT_TRUE(runUntil([] { return opened("assetTypeDialog") != nullptr; }));
    tabTo("assetTypeGlb");
    keys("Return");
    ASSERT_TRUE(runUntil([] { return !all("pickerEntry_lake.glb").empty(); }));
    // The folders first: the user's documents, then the worlds.
    expectTabOrder({"pickerUp", "pickerEntry_Documents", "pickerCancel"}, "the picker");
    tabTo("pickerEntry_Documents");
    expectSteps({{"Down", "pickerEntry_Worlds"},
                 {"Down", "pickerEntry_lake.glb"},
                 {"Down", "pickerEntry_Scene.GLB"},
                 {"Down", "pickerEntry_Scene.GLB"},
                 {"Up", "pickerEntry_lake.glb"},
                 {"Up", "pickerEntry_Worlds"}},
                "the picker's entries");
    expectTabOrder({"pickerUp", "pickerEntry_Worlds", "pickerCancel"}, "the picker on the worlds");
    tabTo("pickerEntry_Worlds");
    keys("Return");
    EXPECT_TRUE(runUntil([] { return focused() == "pickerEntry_Forest"; }, 10s))
        << "into a folder, the focus is on " << focused().toStdString();
    keys("Escape");
    EXPECT_TRUE(runUntil([] { return !anyOpen("assetFilePicker"); })) << "Escape did not close the picker";
}

// Game mode from the keyboard: the mouse handler's dialog, its switch turned with Enter and the
// dialog closed with Escape; the SteamVR screen's links and its actions panel.
TEST_F(ScreensWalk, GameModeItsDialogAndTheSteamVRPanelFromTheKeyboard) {
    toDashboard();
    tabTo("optionButton_2");
    keys("Return");
    expectScreen("GamingModeView");
    tabTo("editButton", one("mouseCard"));
    keys("KP_Enter");
    ASSERT_TRUE(runUntil([] { return opened("mouseEventHandlerConfigEditDialog") != nullptr; }));
    tabTo("invertMouseSwitch");
    const bool inverted = read(focus(), "checked").toBool();
    keys("Return");
    EXPECT_TRUE(runUntil([&] { return read(focus(), "checked").toBool() != inverted; }))
        << "Enter did not turn the dialog's switch";
    EXPECT_TRUE(anyOpen("mouseEventHandlerConfigEditDialog"));
    expectEscapeCloses("mouseEventHandlerConfigEditDialog", "editButton");
    tabTo("editButton", one("steamVRCard"));
    keys("Return");
    expectScreen("vrto3dConfigManager");
    ASSERT_TRUE(runUntil(
        [] { return !current()->property("model").value<QObject*>()->property("loading").toBool(); }));
    // The note's two links are stops of Tab, after the title row's buttons.
    const QStringList round = tabRound(false);
    EXPECT_EQ(joined(startingAt(round, "menuButton").mid(0, 3)), "menuButton configDocsLink driverDocsLink");
    tabTo("menuButton");
    keys("Return");
    ASSERT_TRUE(runUntil([] { return opened("actionsPanel") != nullptr; }));
    expectTabOrder({"closeActions", "action_save", "action_reload", "action_folder", "action_reset"},
                   "actions");
    expectFocusShownAtEachStop({"action_save", "action_reset"}, "walk_49_actions_focus.png");
    tabTo("action_save");
    expectSteps({{"Down", "action_reload"}, {"Down", "action_folder"}, {"Up", "action_reload"}},
                "the actions");
    expectEscapeCloses("actionsPanel", "menuButton");
    tabTo("backButton");
    keys("Return");
    expectScreen("GamingModeView");
}

// Settings from the keyboard: the entries and switches in a list the arrows go through; Enter turns
// a switch; on the home screen the remote device's dialog, closed with Escape, leaves the choice
// as it was.
TEST_F(ScreensWalk, TheSettingsAndADialogFromTheKeyboard) {
    toDashboard();
    nvx::AppRouter::instance().go("HomeView", false);
    expectScreen("HomeView");
    tabTo("settingsButton");
    keys("Return");
    expectScreen("SettingsView");
    const QStringList entries{"languageEntry",     "logsEntry",         "instructionsEntry", "featuresEntry",
                              "contactEntry",      "supportEntry",      "checkUpdateEntry",  "vulkanSwitch",
                              "lowPowerGpuSwitch", "remoteDeviceSwitch"};
    expectTabOrder(QStringList{"settingsBack"} + entries, "settings");
    expectFocusShownAtEachStop({"languageEntry", "remoteDeviceSwitch"}, "walk_50_settings_focus.png");
    tabTo("languageEntry");
    std::vector<Step> down;
    for (int i = 1; i < entries.size(); ++i) down.push_back({"Down", entries[i].toStdString()});
    expectSteps(down, "the settings, down");
    // While the progress overlay shows, the keyboard works nothing below it; then it is back where it was.
    {
        tabTo("languageEntry");
        auto progress = nvx::UI::instance().showProgressIndicator();
        ASSERT_TRUE(runUntil([] { return opened("progressOverlay") != nullptr; }));
        keys("Tab");
        keys("Return");
        EXPECT_NE(focused(), "logsEntry") << "Tab went on below the progress overlay";
        for (QQuickItem* notice : all("noticeText"))
            EXPECT_NE(read(notice, "text").toString(), "More languages coming soon")
                << "Enter pressed \"Language\" below the progress overlay";
        progress.close();
        EXPECT_TRUE(runUntil([] { return focused() == "languageEntry"; }, 5s))
            << "after the progress overlay the focus is on " << focused().toStdString();
        EXPECT_TRUE(read(focus(), "visualFocus").toBool()) << "after the progress overlay, without its ring";
        tabTo("remoteDeviceSwitch");
    }
    auto& storage = nvx::service<nvx::StorageService>();
    ASSERT_FALSE(storage.shouldUseRemoteDevice());
    keys("Return");
    EXPECT_TRUE(runUntil([&] { return storage.shouldUseRemoteDevice(); })) << "Enter did not turn the switch";
    tabTo("settingsBack");
    keys("KP_Enter");
    expectScreen("HomeView");
    ASSERT_TRUE(
        runUntil([] { return read(one("deviceFreeButton"), "text").toString() == "Use With Remote"; }));
    tabTo("deviceFreeButton");
    keys("Return");
    ASSERT_TRUE(runUntil([] { return opened("kDialog") != nullptr; })) << "Enter did not press the button";
    expectTabOrder({"cancelButton", "confirmButton"}, "the remote device's dialog");
    expectEscapeCloses("kDialog", "deviceFreeButton");
    EXPECT_TRUE(storage.shouldUseRemoteDevice()) << "Escape took the cancel button's action";
    tabTo("settingsButton");
    keys("space");
    expectScreen("SettingsView");
    tabTo("remoteDeviceSwitch");
    keys("space");
    EXPECT_TRUE(runUntil([&] { return !storage.shouldUseRemoteDevice(); }));
    tabTo("settingsBack");
    keys("Return");
    expectScreen("HomeView");
}

TEST_F(ScreensWalk, TheUpdateScreenTheDonationDialogAndClosingWithAFailedRemoval) {
    showDonationDialog();
    picture("walk_28_donation_dialog.png");
    keys("Escape");
    ASSERT_TRUE(runUntil([] { return !anyOpen("donationDialog"); }));

    showUpdateScreen();
    QImage image = picture("walk_29_update.png");
    expectDrawnAsGiven(image, one("updateButton"), "Update");
    EXPECT_LT(rect(one("updateHeadline")).top(), 260);

    // Closing with virtual displays: the question, and "Yes" ends the app though the removal fails.
    fake().script("reply 30 00 01000000 05000000\nreply 32 " + errorPayload("driver busy"));
    xdo("windowactivate --sync " + std::to_string(window->winId()) + " key --clearmodifiers alt+F4");
    ASSERT_TRUE(runUntil([] { return opened("kDialog") != nullptr; }));
    image = picture("walk_30_close_dialog.png");
    expectDrawnAsGiven(image, one("confirmButton"), "Yes");
    click("confirmButton");
    EXPECT_TRUE(runUntil([] { return destroyed; }, 15s)) << "Yes did not close the app";
    std::ifstream in(env->root() / "home" / "Documents" / "nuvikxr.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find("Closing without removing the virtual displays"), std::string::npos);
}

}  // namespace
}  // namespace device_tests
