// The mouse handler's mapping from head orientation to cursor moves, and the Euler angles that
// every handler shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gamemode/cursor.hpp"
#include "gamemode/imu_handler.hpp"
#include "gamemode/mouse_handler.hpp"
#include "imu_orientation.hpp"

using nvx::CursorError;
using nvx::CursorPoint;
using nvx::EulerDegrees;
using nvx::FakeCursor;
using nvx::ImuQuat;
using nvx::MouseEventHandlerConfig;
using nvx::MouseHandler;
using nvx::imu_samples::kPi;
using nvx::imu_samples::orientation;

namespace {

std::vector<CursorPoint> feed(MouseHandler& handler, const std::vector<ImuQuat>& samples) {
    for (const auto& s : samples) handler.handleEvent(s);
    return {};
}

}  // namespace

struct EulerCase {
    const char* name;
    ImuQuat sample;
    EulerDegrees expected;
};

TEST(EulerDegrees, TheXyzAnglesOfASample) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const EulerCase cases[] = {
        {"identity", {0, 0, 0, 1}, {0, 0, 0}},
        {"yaw alone", orientation(30), {0, 0, 30}},
        {"pitch alone", orientation(0, 20), {20, 0, 0}},
        {"roll alone", orientation(0, 0, -15), {0, -15, 0}},
        {"all three", orientation(-40, 10, 25), {10, 25, -40}},
        {"not of unit length", {0, 0, 2 * std::sin(kPi / 12), 2 * std::cos(kPi / 12)}, {0, 30, 0}},
        {"the term reaches 1", {0, 1, 0, 1}, {0, 0, 90}},
        {"the term reaches -1", {0, -1, 0, 1}, {0, 0, -90}},
        {"a term that is not a number", {nan, 0, 0, 1}, {0, std::nan(""), 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EulerDegrees e = nvx::toEulerDegreesXYZ(c.sample);
        EXPECT_NEAR(e.pitch, c.expected.pitch, 1e-9);
        EXPECT_NEAR(e.yaw, c.expected.yaw, 1e-9);
        if (!std::isnan(c.expected.roll)) {
            EXPECT_NEAR(e.roll, c.expected.roll, 1e-9);
        }
    }
}

struct MoveCase {
    const char* name;
    std::vector<ImuQuat> samples;
    std::optional<MouseEventHandlerConfig> config;
    std::vector<CursorPoint> moves;  // the cursor starts at (100, 100)
    double remainderX;
    double remainderY;
};

TEST(MouseHandler, MapsTurnsToCursorMoves) {
    // One degree, smoothed to 0.2 of it, at 2000 px/rad: 6.981 px.
    const double oneDegreeMove = 0.2 * 0.017453292519943295 * 2000;
    const MoveCase cases[] = {
        {"the first sample only stores itself", {orientation(5, 5)}, std::nullopt, {}, 0, 0},
        {"yaw growing moves toward smaller x",
         {orientation(0), orientation(1)},
         std::nullopt,
         {{93, 100}},
         7 - oneDegreeMove,
         0},
        {"pitch growing moves toward smaller y",
         {orientation(0), orientation(0, 1)},
         std::nullopt,
         {{100, 93}},
         0,
         7 - oneDegreeMove},
        {"invert negates the move, not the remainder",
         {orientation(0), orientation(1)},
         MouseEventHandlerConfig{2000, true},
         {{107, 100}},
         7 - oneDegreeMove,
         0},
        {"sensitivity scales",
         {orientation(0), orientation(0, -1)},
         MouseEventHandlerConfig{1000, false},
         {{100, 103}},
         0,
         oneDegreeMove / 2 - 3},
        {"a very slow turn is dropped, not saved up",
         {orientation(0), orientation(0.02), orientation(0.04), orientation(0.06)},
         std::nullopt,
         {},
         0,
         0},
        {"an unchanged sample after a turn still moves: the smoothing decays",
         {orientation(0), orientation(1), orientation(1)},
         std::nullopt,
         {{93, 100}, {87, 100}},
         7 - oneDegreeMove + 6 - 0.8 * oneDegreeMove,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCursor cursor({100, 100});
        MouseHandler handler(cursor);
        handler.setConfig(c.config);
        feed(handler, c.samples);
        EXPECT_EQ(cursor.moves, c.moves);
        EXPECT_NEAR(handler.remainderX(), c.remainderX, 1e-9);
        EXPECT_NEAR(handler.remainderY(), c.remainderY, 1e-9);
        EXPECT_EQ(handler.lastQuaternion(), std::optional<ImuQuat>(c.samples.back()));
    }
}

// Turning on past ±90° of yaw keeps the cursor going the same way: the plain XYZ angles would
// turn yaw back and flip pitch by 180° there.
struct TurnCase {
    const char* name;
    std::vector<double> yaws;
    double pitch;
    int xSign;  // of every move
};

TEST(MouseHandler, TurnsPastNinetyDegreesKeepTheirDirectionWithoutAJump) {
    const TurnCase cases[] = {
        {"left through +90", {86, 88, 90, 92, 94, 96}, 0, -1},
        {"back through +90", {96, 94, 92, 90, 88, 86}, 0, +1},
        {"right through -90", {-86, -88, -90, -92, -94}, 0, +1},
        {"through +90 looking up", {84, 87, 90, 93, 96}, 12, -1},
        {"through +90 looking down", {84, 87, 90, 93, 96}, -30, -1},
        {"across 180: 179 to -179 is +2", {175, 177, 179, -179, -177}, 0, -1},
        {"a whole turn",
         {0, 20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300, 320, 340, 360, 380},
         0,
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCursor cursor({0, 0});
        MouseHandler handler(cursor);
        for (double yaw : c.yaws) handler.handleEvent(orientation(yaw, c.pitch));
        ASSERT_FALSE(cursor.moves.empty());
        double lastX = 0;
        for (const auto& move : cursor.moves) {
            EXPECT_EQ(move.y, 0) << "a vertical jump at x " << move.x;
            EXPECT_EQ(move.x - lastX > 0 ? 1 : -1, c.xSign);
            lastX = move.x;
        }
    }
}

TEST(MouseHandler, ASampleOnThePoleMovesOnlyAlongItsYaw) {
    FakeCursor cursor({0, 0});
    MouseHandler handler(cursor);
    handler.handleEvent(orientation(88, 20));
    handler.handleEvent({0, 1, 0, 1});  // exactly yaw 90: pitch cannot be told from roll there
    handler.handleEvent(orientation(92, 20));
    ASSERT_EQ(cursor.moves.size(), 2u);
    EXPECT_EQ(cursor.moves[0].y, 0);
    EXPECT_EQ(cursor.moves[1].y, 0);
    EXPECT_LT(cursor.moves[1].x, cursor.moves[0].x);
}

TEST(MouseHandler, SamplesThatAreNotNumbersMoveNothingAndAreNoReference) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FakeCursor cursor({50, 50});
    MouseHandler handler(cursor);
    handler.handleEvent(orientation(0));
    for (ImuQuat bad :
         {ImuQuat{nan, 0, 0, 1}, ImuQuat{0, inf, 0, 1}, ImuQuat{0, 0, 0, 0}, ImuQuat{1e200, 1e200, 0, 0}})
        handler.handleEvent(bad);
    EXPECT_TRUE(cursor.moves.empty());
    EXPECT_EQ(handler.lastQuaternion(), std::optional<ImuQuat>(orientation(0)));
    EXPECT_EQ(handler.smoothedYawDelta(), 0);
    handler.handleEvent(orientation(1));
    EXPECT_EQ(cursor.moves, (std::vector<CursorPoint>{{43, 50}}));
}

TEST(MouseHandler, ASensitivityThatIsNotANumberMovesNothing) {
    FakeCursor cursor({50, 50});
    MouseHandler handler(cursor);
    handler.setConfig(MouseEventHandlerConfig{std::numeric_limits<double>::quiet_NaN(), false});
    handler.handleEvent(orientation(0));
    handler.handleEvent(orientation(3));
    EXPECT_TRUE(cursor.moves.empty());
    EXPECT_EQ(handler.remainderX(), 0);
}

TEST(MouseHandler, ACursorFailureKeepsTheMovementAndTheOlderReference) {
    FakeCursor cursor({100, 100});
    MouseHandler handler(cursor);
    handler.handleEvent(orientation(0));
    cursor.failMoves = true;
    EXPECT_THROW(handler.handleEvent(orientation(1)), CursorError);
    const double oneDegreeMove = 0.2 * 0.017453292519943295 * 2000;
    EXPECT_NEAR(handler.remainderX(), -oneDegreeMove, 1e-9);
    EXPECT_EQ(handler.lastQuaternion(), std::optional<ImuQuat>(orientation(0)));
    cursor.failReads = true;
    cursor.failMoves = false;
    EXPECT_THROW(handler.handleEvent(orientation(1)), CursorError);

    // Once the cursor works again the next change is measured from the older sample.
    cursor.failReads = false;
    handler.handleEvent(orientation(1));
    ASSERT_EQ(cursor.moves.size(), 1u);
    EXPECT_LT(cursor.moves[0].x, 100 - 3 * 7);
}

TEST(MouseHandler, NewSettingsApplyFromTheNextSample) {
    FakeCursor cursor({100, 100});
    MouseHandler handler(cursor);
    handler.handleEvent(orientation(0));
    handler.handleEvent(orientation(1));
    handler.setConfig(MouseEventHandlerConfig{2000, true});
    handler.handleEvent(orientation(2));
    ASSERT_EQ(cursor.moves.size(), 2u);
    EXPECT_LT(cursor.moves[0].x, 100);
    EXPECT_GT(cursor.moves[1].x, cursor.moves[0].x);
}
