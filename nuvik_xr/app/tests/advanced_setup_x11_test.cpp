// The custom setup as a person sees it: two monitors, one switched on and opened, under a
// private Xvfb with the xcb platform (the offscreen platform drops Material's backgrounds).
#include <QApplication>
#include <QImage>

#include <filesystem>

#include "advanced_setup_fixture.hpp"
#include "testsupport/build_tree.hpp"
#include "x11_app.hpp"

namespace device_tests {
namespace {

class AdvancedSetupOnX : public AdvancedSetup {
  public:
    // In place of the device fixture's: the same application, on a display of its own.
    static void SetUpTestSuite() {
        env = new testsupport::TempEnv;
        x = new testsupport::XServer({testsupport::XServer::Kind::Xvfb, 1280, 1024, true});
        if (!x->ok()) return;
        // QTest's mouse helpers expect a QApplication, as the app makes it.
        app = nvx::testing::makeApplication<QApplication>("nuvik_xr_advanced_setup_x11_tests", "xcb");
        loop = new nn::qt::QtEventLoop;
        auto ready = nn::NativeLib::instance().init(*loop, nn::fake_support::fake_options());
        spin([&] { return ready.is_ready(); });
        ready.get();
    }
    static void TearDownTestSuite() {
        // The app's windows go before their X server does.
        delete app;
        app = nullptr;
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        if (!x->ok()) GTEST_SKIP() << "no Xvfb: " << x->error();
        AdvancedSetup::SetUp();
    }

    static inline testsupport::XServer* x = nullptr;
};

// How many pixels of the item's area are close to the colour.
int pixelsNear(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                     std::abs(c.blue() - colour.blue()) <
                 60;
        }
    return n;
}

QRect sceneRect(QQuickItem* item, qreal ratio) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRect(QPoint(int(r.left() * ratio), int(r.top() * ratio)),
                 QPoint(int(r.right() * ratio), int(r.bottom() * ratio)));
}

TEST_F(AdvancedSetupOnX, TheSetupWithTwoMonitors) {
    auto left = monitor(5, "DELL U2720Q");
    left.properties.enabled = true;
    startWith({monitor(1, "XREAL Air"), left, monitor(6, "Virtual Desktop 1", 2560, 1440, 143.9)});
    showSetup(1100, 1000);
    auto tiles = findAll("monitorItem");
    ASSERT_EQ(tiles.size(), 2u);
    click(find("monitorSummary", tiles[0]));
    ASSERT_TRUE(find("captureSelector", tiles[0])->isVisible());
    spin([] { return false; }, std::chrono::milliseconds(800));  // transitions end

    const QImage image = window->grabWindow();
    std::filesystem::create_directories(NV_SCREENSHOT_DIR);
    ASSERT_TRUE(image.save(QString(NV_SCREENSHOT_DIR) + "/nuvik_xr_advanced_setup.png"));
    const qreal ratio = static_cast<qreal>(image.width()) / window->width();
    // Both remove buttons are drawn in the remove icons' red of a dark card; the switched-on
    // switch has the on thumb's near-white, the off one has none of it.
    for (auto* tile : tiles)
        EXPECT_GT(pixelsNear(image, sceneRect(find("removeMonitorButton", tile), ratio), QColor("#FF7A7A")),
                  20);
    EXPECT_GT(pixelsNear(image, sceneRect(find("enabledSwitch", tiles[0]), ratio), QColor("#F5F3FF")), 20);
    EXPECT_LT(pixelsNear(image, sceneRect(find("enabledSwitch", tiles[1]), ratio), QColor("#F5F3FF")), 20);
    EXPECT_EQ(text(find("monitorSummary", tiles[1])).toStdString(),
              "2560x1440 @143.9Hz ( Rendering: 1080p @60Hz ) \u270E");
}

}  // namespace
}  // namespace device_tests
