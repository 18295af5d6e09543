// The menu in the real renderer on Xvfb: it opens at the corner stored by an earlier run.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../../main/tests/program.hpp"
#include "base/local_socket.hpp"
#include "common_qov/storage_manager.hpp"
#include "jsonio/jsonio.hpp"
#include "skydeck/data/app_state.hpp"
#include "skydeck/testing/renderer_on_x.hpp"
#include "testsupport/root_shot.hpp"
#include "testsupport/x_server.hpp"

namespace {

using skydeck::testing::RendererProgram;
using MenuOnXvfb = skydeck::testing::RendererOnX;
using namespace std::chrono_literals;

struct Shot : testsupport::RootShot {
    bool lit(int x, int y) const {
        auto i = static_cast<std::size_t>(y * width + x) * 3;
        return rgb[i] + rgb[i + 1] + rgb[i + 2] > 24;
    }
    // The bounding box of everything that is not the black of the empty scene.
    std::array<int, 4> drawn_box() const {
        std::array<int, 4> box{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (lit(x, y))
                    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                           std::max(box[3], y)};
        return box;
    }
};

Shot take_shot(const testsupport::XServer& x, const std::filesystem::path& file) {
    return Shot{testsupport::take_root_shot(x, file)};
}

// Settings of an earlier run with the menu's corner at `corner`; the file they are stored in.
std::filesystem::path store_corner(std::pair<float, float> corner) {
    skydeck::data::AppSettings settings;
    settings.menu_position = corner;
    std::filesystem::path file = common_qov::storage_file_path("app_settings");
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << jsonio::to_json_pretty(settings);
    return file;
}

// Shots until the drawn box's top left corner is `corner` (or the time is up); the last shot.
Shot wait_for_menu_at(const testsupport::XServer& x, const std::filesystem::path& file,
                      std::array<int, 2> corner) {
    Shot shot;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(100ms);
        shot = take_shot(x, file);
        if (shot.width == 0) continue;
        auto box = shot.drawn_box();
        if (box[0] == corner[0] && box[1] == corner[1]) break;
    }
    return shot;
}

TEST_F(MenuOnXvfb, OpensAtItsStoredCorner) {
    std::filesystem::path file = store_corner({300.0f, 200.0f});

    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    p.read_until("Setting borderless");

    Shot shot = wait_for_menu_at(x, env.root() / "menu.ppm", {300, 200});
    std::array<int, 4> box = shot.width ? shot.drawn_box() : std::array<int, 4>{};
    if (const char* keep = std::getenv("NV_MENU_SHOT"))
        std::filesystem::copy_file(env.root() / "menu.ppm", keep,
                                   std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(box[0], 300) << "left edge of the menu window";
    EXPECT_EQ(box[1], 200) << "top edge";
    EXPECT_GT(box[2] - box[0], 150) << "a window with its headers, not a speck";
    EXPECT_GT(box[3] - box[1], 150);

    // The title bar of the focused window is the toolkit's blue; the empty scene is black.
    auto at = [&](int px, int py) {
        auto i = static_cast<std::size_t>(py * shot.width + px) * 3;
        return std::array<int, 3>{shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]};
    };
    auto title = at(300 + 40, 200 + 6);
    EXPECT_GT(title[2], title[0] + 30) << "blue title bar";
    EXPECT_FALSE(shot.lit(299, 250));
    EXPECT_FALSE(shot.lit(350, 199));

    // The file is not written again while the window stays put.
    auto written = std::filesystem::last_write_time(file);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
}

// Dragged by its title bar with the button held, the menu follows the pointer and the new corner
// is stored for the next run: a paced drag, and one whose press, moves and release all reach the
// renderer within one frame (a quick hand, or a slow frame).
class MenuDrag : public MenuOnXvfb {
  protected:
    void drag_by_the_title_bar(const char* xdotool);
};

void MenuDrag::drag_by_the_title_bar(const char* xdotool) {
    std::filesystem::path file = store_corner({300.0f, 200.0f});

    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    p.read_until("Setting borderless");
    Shot before = wait_for_menu_at(x, env.root() / "menu.ppm", {300, 200});
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(before.drawn_box()[0], 300) << "the menu never showed at its stored corner";

    // Xvfb's one monitor starts at the origin: root and window coordinates agree.
    ASSERT_EQ(x.run(xdotool), 0);
    // The stored corner is the menu's own: it moved by exactly the pointer's way.
    std::pair<float, float> stored{};
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        if (auto read = jsonio::from_json<skydeck::data::AppSettings>(text.str()))
            stored = read->menu_position;
        if (stored == std::pair<float, float>{420.0f, 280.0f}) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(stored, (std::pair<float, float>{420.0f, 280.0f}));

    // And it is drawn there, once the frame that stored it is on the screen. (By now the
    // monitor's own capture fills the scene behind it, so only the title bar is looked at.)
    testsupport::Rgb title{};
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
        Shot after = take_shot(x, env.root() / "menu.ppm");
        ASSERT_GT(after.width, 0);
        title = after.at(420 + 40, 280 + 6);
        if (title.b > title.r + 30) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(title.b, title.r + 30) << "blue title bar at the new corner";
}

TEST_F(MenuDrag, PacedByItsTitleBarAndItsNewCornerStored) {
    drag_by_the_title_bar(
        "xdotool mousemove 340 206 sleep 0.3 mousedown 1 sleep 0.3 mousemove 400 246 sleep 0.3"
        " mousemove 460 286 sleep 0.3 mouseup 1");
}

TEST_F(MenuDrag, InOneBurstByItsTitleBarAndItsNewCornerStored) {
    drag_by_the_title_bar(
        "xdotool mousemove 340 206 sleep 0.3 mousedown 1 mousemove 400 246 mousemove 460 286 mouseup 1");
}

using skydeck::testing::eventually;

// Green pixels: the selected screen's outline (the menu and the empty scene have none).
int green_pixels(const testsupport::RootShot& shot) {
    int n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const testsupport::Rgb c = shot.at(x, y);
            n += c.g > 90 && c.g > c.r + 40 && c.g > c.b + 40 ? 1 : 0;
        }
    return n;
}

std::pair<int, int> pointer_of(const testsupport::XServer& x, const std::filesystem::path& file) {
    x.run("xdotool getmouselocation --shell > " + file.string());
    const std::string shell = skydeck::testing::read_text(file);
    return {skydeck::testing::value_of(shell, "X"), skydeck::testing::value_of(shell, "Y")};
}

// The menu over the monitor's own screen: clicks and drags on the menu stay in the menu. The
// screen behind it is neither selected (no outline) nor clicked (the desktop pointer stays);
// a click on the screen beside the menu does both.
TEST_F(MenuOnXvfb, ClicksOnTheMenuOverAScreenDoNotReachTheScreen) {
    std::filesystem::path file = store_corner({300.0f, 200.0f});

    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    p.read_until("Setting borderless");
    ASSERT_NE(p.read_until("Started screen capture").find("Started screen capture"), std::string::npos);
    Shot before = wait_for_menu_at(x, env.root() / "menu.ppm", {300, 200});
    ASSERT_GT(before.width, 0);
    ASSERT_EQ(before.drawn_box()[0], 300) << "the menu never showed at its stored corner";

    // A click on the title bar, then a drag of it: the scene behind is the monitor's screen.
    ASSERT_EQ(x.run("xdotool mousemove 340 206 sleep 0.3 click 1 sleep 0.3 mousedown 1 sleep 0.3"
                    " mousemove 400 246 sleep 0.3 mousemove 460 286 sleep 0.3 mouseup 1"),
              0);
    std::pair<float, float> stored{};
    for (int i = 0; i < 50 && stored != std::pair<float, float>{420.0f, 280.0f}; ++i) {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        if (auto read = jsonio::from_json<skydeck::data::AppSettings>(text.str()))
            stored = read->menu_position;
        if (stored != std::pair<float, float>{420.0f, 280.0f}) std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(stored, (std::pair<float, float>{420.0f, 280.0f})) << "the menu took the drag";
    // The frames after the drag have run: whatever the clicks did to the scene is done.
    const std::string& out = p.output();
    EXPECT_EQ(out.find("Screen Hit"), std::string::npos) << out;
    EXPECT_EQ(out.find("Ignore click"), std::string::npos) << out;
    EXPECT_EQ(pointer_of(x, env.root() / "pointer.txt"), (std::pair<int, int>{460, 286}));
    Shot after = take_shot(x, env.root() / "after.ppm");
    ASSERT_GT(after.width, 0);
    EXPECT_EQ(green_pixels(after), 0) << "no screen is selected";
    if (const char* keep = std::getenv("NV_MENU_SHOT"))
        std::filesystem::copy_file(env.root() / "after.ppm", keep,
                                   std::filesystem::copy_options::overwrite_existing);

    // Beside the menu the same screen takes the press (selected while it is held: the outline)
    // and the click (the pointer goes to the clicked point of the desktop it shows).
    ASSERT_EQ(x.run("xdotool mousemove 1500 800 sleep 0.3 mousedown 1"), 0);
    Shot selected;
    for (int i = 0; i < 50; ++i) {
        selected = take_shot(x, env.root() / "selected.ppm");
        if (green_pixels(selected) > 200) break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(green_pixels(selected), 200) << "the pressed screen's outline";
    if (const char* keep = std::getenv("NV_SELECTED_SHOT"))
        std::filesystem::copy_file(env.root() / "selected.ppm", keep,
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(x.run("xdotool mouseup 1 sleep 0.3 click 1"), 0);
    EXPECT_NE(p.read_until("Screen Hit").find("Screen Hit"), std::string::npos);
    EXPECT_TRUE(eventually([&] {
        return pointer_of(x, env.root() / "pointer.txt") != std::pair<int, int>{1500, 800};
    }));
}

// The menu's size in a shot, with its corner at (20, 20): out to the right along its title bar and
// down along its left edge, both above and left of the monitor's screen in the middle of the
// scene, where the scene is black around the menu.
std::pair<int, int> menu_size(const Shot& shot) {
    int right = 20, bottom = 20;
    while (right + 1 < shot.width && shot.lit(right + 1, 26)) ++right;
    while (bottom + 1 < shot.height && shot.lit(22, bottom + 1)) ++bottom;
    return {right - 20 + 1, bottom - 20 + 1};
}

// The menu opens at the size of what it shows, grows when a header opens to show all of it, and
// once the user has given it a size of their own with its resize grip, keeps that size.
TEST_F(MenuOnXvfb, GrowsToShowAnOpenedHeaderAndKeepsASizeTheUserGaveIt) {
    store_corner({20.0f, 20.0f});
    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    p.read_until("Setting borderless");
    Shot shot = wait_for_menu_at(x, env.root() / "menu.ppm", {20, 20});
    ASSERT_GT(shot.width, 0);
    const std::pair<int, int> closed = menu_size(shot);
    const std::vector<int> headers = skydeck::testing::menu_header_rows(shot, {20, 20});
    ASSERT_GE(headers.size(), 4u) << "the menu's headers";

    // "Global Hotkey Bindings", the third header, clicked open: it shows a row per hotkey.
    const std::string click = "xdotool mousemove 60 " + std::to_string(headers[2] + 5) + " sleep 0.2 click 1";
    ASSERT_EQ(x.run(click), 0);
    std::pair<int, int> opened{};
    const bool grew = eventually([&] {
        opened = menu_size(take_shot(x, env.root() / "menu.ppm"));
        return opened.second > closed.second + 40 && opened.first > closed.first;
    });
    if (const char* keep = std::getenv("NV_MENU_SHOT"))
        std::filesystem::copy_file(env.root() / "menu.ppm", keep,
                                   std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(grew) << "closed " << closed.first << "x" << closed.second << ", opened " << opened.first
                      << "x" << opened.second;

    // The grip in its bottom right corner dragged by (100, 80).
    const int gx = 20 + opened.first - 4, gy = 20 + opened.second - 4;
    ASSERT_EQ(x.run("xdotool mousemove " + std::to_string(gx) + " " + std::to_string(gy) +
                    " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(gx + 50) + " " +
                    std::to_string(gy + 40) + " sleep 0.3 mousemove " + std::to_string(gx + 100) + " " +
                    std::to_string(gy + 80) + " sleep 0.3 mouseup 1"),
              0);
    const std::pair<int, int> sized{opened.first + 100, opened.second + 80};
    ASSERT_TRUE(eventually([&] { return menu_size(take_shot(x, env.root() / "menu.ppm")) == sized; }))
        << menu_size(take_shot(x, env.root() / "menu.ppm")).first << "x"
        << menu_size(take_shot(x, env.root() / "menu.ppm")).second;
    // Closed again (its rows are the headers alone), at the size the user gave it.
    ASSERT_EQ(x.run(click), 0);
    ASSERT_TRUE(eventually([&] {
        shot = take_shot(x, env.root() / "menu.ppm");
        return skydeck::testing::menu_header_rows(shot, {20, 20}) == headers;
    }));
    EXPECT_EQ(menu_size(shot), sized);
}

// A desktop logout: the menu was moved, then SIGTERM comes (twice, as some sessions send it).
// The renderer ends as on Exit: status 0, the moved corner stored, the link to the UI app closed.
TEST_F(MenuOnXvfb, SigtermAfterAMoveEndsTheRendererWithItsFilesWhole) {
    std::filesystem::path file = store_corner({300.0f, 200.0f});

    ASSERT_NO_FATAL_FAILURE(listen());
    RendererProgram p = start(for_the_monitor());
    base::Result<base::LocalSocketStream, base::SocketError> server =
        base::make_unexpected(base::SocketError{});
    ASSERT_TRUE(eventually([&] { return static_cast<bool>(server = listener->accept()); }));
    p.read_until("Setting borderless");
    ASSERT_EQ(wait_for_menu_at(x, env.root() / "menu.ppm", {300, 200}).drawn_box()[0], 300);

    ASSERT_EQ(x.run("xdotool mousemove 340 206 sleep 0.3 mousedown 1 sleep 0.3 mousemove 400 246 sleep 0.3"
                    " mouseup 1"),
              0);
    auto stored = [&] {
        std::ostringstream text;
        text << std::ifstream(file).rdbuf();
        auto read = jsonio::from_json<skydeck::data::AppSettings>(text.str());
        return read ? read->menu_position : std::pair<float, float>{};
    };
    ASSERT_TRUE(eventually([&] { return stored() == std::pair<float, float>{360.0f, 240.0f}; }));

    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    ASSERT_EQ(kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait(30s), 0) << p.read_until("never");
    EXPECT_EQ(stored(), (std::pair<float, float>{360.0f, 240.0f}));
    skydeck::testing::expect_whole_files(common_qov::storage_dir());
    ASSERT_TRUE(server->set_nonblocking(true));
    std::array<char, 16> buffer{};
    auto got = server->read(std::span<char>(buffer));
    EXPECT_TRUE(got ? *got == 0 : got.error().kind != base::SocketErrorKind::WouldBlock)
        << "the link is closed";
}

}  // namespace
