#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "records/messages.hpp"
#include "records/testing/rendering_window.hpp"

namespace {

using records::ClientMessage;
using records::RenderingWindow;
using records::ServerMessage;
using CK = ClientMessage::Kind;
using SK = ServerMessage::Kind;

RenderingWindow window() {
    return records::samples::window(2).named("D2", "Left").sized(2560, 1440).display(90, 144, false);
}

constexpr std::string_view kWindowJson =
    R"({"id":2,"name":"D2","friendly_name":"Left","x":0,"y":0,"width":2560,"height":1440,"scale_factor":1.0,)"
    R"("window_type":{"Display":{"rotation":90.0,"refresh_rate":144.0,"is_primary":false}},)"
    R"("properties":{"enabled":true,"capture_resolution":"R1080p","capture_fps":"F60"}})";

TEST(ClientMessage, JsonForms) {
    EXPECT_EQ(ClientMessage::of(CK::Pong).to_json(), "\"Pong\"");
    EXPECT_EQ(ClientMessage::of(CK::Pong).to_json().size(), 6U);
    EXPECT_EQ(ClientMessage::of(CK::CalibrationComplete).to_json(), "\"CalibrationComplete\"");
    EXPECT_EQ(ClientMessage::add_display(1920, 1080).to_json(), R"({"AddDisplay":[1920.0,1080.0]})");
    EXPECT_EQ(ClientMessage::add_display(std::numeric_limits<float>::infinity(), 1080).to_json(),
              R"({"AddDisplay":[null,1080.0]})");
    EXPECT_EQ(ClientMessage::remove_display(window()).to_json(),
              "{\"RemoveDisplay\":" + std::string(kWindowJson) + "}");
    EXPECT_EQ(ClientMessage::copy_display(window()).to_json(),
              "{\"CopyDisplay\":" + std::string(kWindowJson) + "}");
    // The UI app's side reads what the renderer writes.
    for (const auto& m : {ClientMessage::of(CK::BringAppToCurrentDisplay),
                          ClientMessage::add_display(800, 600.5f), ClientMessage::copy_display(window())})
        EXPECT_EQ(*ClientMessage::from_json(m.to_json()), m);
}

TEST(ClientMessage, Equality) {
    EXPECT_EQ(ClientMessage::remove_display(window()), ClientMessage::remove_display(window()));
    auto other = window();
    other.friendly_name = "Right";
    EXPECT_NE(ClientMessage::remove_display(window()), ClientMessage::remove_display(other));
    EXPECT_NE(ClientMessage::remove_display(window()), ClientMessage::copy_display(window()));
    EXPECT_EQ(ClientMessage::add_display(1920, 1080), ClientMessage::add_display(1920, 1080));
    auto nan = ClientMessage::add_display(std::numeric_limits<float>::quiet_NaN(), 1080);
    EXPECT_NE(nan, nan);
    EXPECT_EQ(ClientMessage::of(CK::Ping), ClientMessage::of(CK::Ping));
}

std::string server_fault(std::string_view text) {
    auto r = ServerMessage::from_json(text);
    return r ? std::string("ok") : r.error().text();
}

TEST(ServerMessage, Reading) {
    EXPECT_EQ(ServerMessage::from_json("\"Ping\"\n")->kind, SK::Ping);
    EXPECT_EQ(ServerMessage::from_json(R"({"Exit":null})")->kind, SK::Exit);
    auto popup = ServerMessage::from_json(R"({"ShowPopup":""})");
    ASSERT_TRUE(popup);
    EXPECT_EQ(*popup, ServerMessage::show_popup(""));
    auto act = ServerMessage::from_json("{\"Activate\":" + std::string(kWindowJson) + "}");
    ASSERT_TRUE(act);
    EXPECT_EQ(*act, ServerMessage::activate(window()));
    // any key order, unknown keys skipped inside the window
    auto shuffled = ServerMessage::from_json(
        R"({"Deactivate":{"properties":{"capture_fps":"F60","capture_resolution":"R1080p","enabled":true},"new":[1],)"
        R"("window_type":{"Display":{"is_primary":false,"refresh_rate":144,"rotation":90}},"scale_factor":1,)"
        R"("height":1440,"width":2560,"y":0,"x":0,"friendly_name":"Left","name":"D2","id":2}})");
    ASSERT_TRUE(shuffled) << shuffled.error().text();
    EXPECT_EQ(*shuffled, ServerMessage::deactivate(window()));

    struct Case {
        std::string text;
        std::string_view fault;
    };
    const Case cases[] = {
        {"Ping", "expected value at line 1 column 1"},
        {"\"ping\"",
         "unknown variant `ping`, expected one of `Ping`, `Pong`, `Exit`, `MoveMouseToArSpace`, `Activate`, "
         "`Deactivate`, `ShowPopup`, `StartCalibration` at line 1 column 6"},
        {R"({"Exit":true})", "invalid type: boolean `true`, expected unit at line 1 column 12"},
        {R"("Activate")", "invalid type: unit variant, expected newtype variant at line 1 column 10"},
        {R"({"ShowPopup":5})", "invalid type: integer `5`, expected a string at line 1 column 14"},
        {R"({"Activate":"w"})",
         "invalid type: string \"w\", expected struct RenderingWindow at line 1 column 15"},
        {R"({"Activate":{"id":1}})", "missing field `name` at line 1 column 20"},
        {R"({"Exit":null,"Ping":null})", "expected value at line 1 column 12"},
        {R"({"Hello":null})",
         "unknown variant `Hello`, expected one of `Ping`, `Pong`, `Exit`, `MoveMouseToArSpace`, `Activate`, "
         "`Deactivate`, `ShowPopup`, `StartCalibration` at line 1 column 8"},
        {R"({1:null})", "invalid type: integer `1`, expected variant identifier at line 1 column 2"},
        {R"("Ping""Pong")", "trailing characters at line 1 column 7"},
        {"\"Ping\" x", "trailing characters at line 1 column 8"},
        {"[]", "expected value at line 1 column 1"},
        {"null", "expected value at line 1 column 1"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {std::string(200, '{'), "invalid type: map, expected variant identifier at line 1 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_fault(c.text), c.fault) << c.text;
}

TEST(ServerMessage, TextForm) {
    EXPECT_EQ(ServerMessage::of(SK::MoveMouseToArSpace).to_text(), "MoveMouseToArSpace");
    EXPECT_EQ(ServerMessage::show_popup("say \"hi\"\\\n").to_text(), R"(ShowPopup("say \"hi\"\\\n"))");
    auto text = ServerMessage::activate(window()).to_text();
    EXPECT_EQ(text.rfind("Activate(RenderingWindow { id: 2, name: \"D2\"", 0), 0U);
    EXPECT_EQ(text.back(), ')');
}

}  // namespace
