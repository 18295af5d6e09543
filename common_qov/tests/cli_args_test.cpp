#include <gtest/gtest.h>

#include <string>

#include "base/out.hpp"
#include "common_qov/cli_args.hpp"
#include "jsonio/jsonio.hpp"
#include "records/testing/read_fault.hpp"

using records::samples::read_fault;

namespace {

using namespace common_qov;
using namespace records;

constexpr std::string_view kWindow =
    R"({"id":3,"name":"G","friendly_name":"Glasses","x":1920,"y":0,"width":1920,"height":1080,"scale_factor":1.0,)"
    R"("window_type":{"Display":{"rotation":0.0,"refresh_rate":60.0,"is_primary":false}},)"
    R"("properties":{"enabled":true,"capture_resolution":"R1080p","capture_fps":"F60"}})";

std::string args_with(std::string_view member) {
    std::string s = R"({"initial_rendering_monitors":[],"immersive_assets":[])";
    if (!member.empty()) s += "," + std::string(member);
    return s + "}";
}

TEST(CliArgs, WorkedExample) {
    std::string text = R"({"monitor":)" + std::string(kWindow) +
                       R"(,"ar_device":"XrealOne","fixed_row_column":[1,3],"initial_rendering_monitors":[)" +
                       std::string(kWindow) + R"(],"ar_space_display_setup":null,)" +
                       R"("immersive_assets":[{"name":"Space","path":"C:\\assets\\space\\scene.glb"}]})";
    auto args = jsonio::from_json<CliArgs>(text);
    ASSERT_TRUE(args) << args.error().text();
    EXPECT_EQ(args->monitor->friendly_name, "Glasses");
    EXPECT_EQ(args->ar_device, ArDeviceType::of(ArDeviceType::Kind::XrealOne));
    EXPECT_EQ(args->fixed_row_column, std::make_pair(1, 3));
    EXPECT_EQ(args->initial_rendering_monitors.size(), 1U);
    EXPECT_EQ(args->ar_space_display_setup, std::nullopt);
    ASSERT_EQ(args->immersive_assets.size(), 1U);
    EXPECT_EQ(args->immersive_assets[0].path, R"(C:\assets\space\scene.glb)");
    // A writer puts the keys in order with null for what is absent, and reads back the same.
    EXPECT_EQ(jsonio::to_json(*args), text);
    std::string without = text;
    without.erase(without.find(R"("ar_space_display_setup":null,)"), 30);
    EXPECT_EQ(*jsonio::from_json<CliArgs>(without), *args);
    auto as_array = jsonio::from_json<CliArgs>("[null,null,null,[],null,[]]");
    ASSERT_TRUE(as_array);
    EXPECT_EQ(*as_array, CliArgs{});
}

TEST(CliArgs, ReadingRules) {
    struct Case {
        std::string text;
        std::string_view fault;
    };
    const Case cases[] = {
        {args_with(""), "ok"},
        {"{}", "missing field `initial_rendering_monitors`"},
        {R"({"initial_rendering_monitors":[]})", "missing field `immersive_assets`"},
        {args_with(R"("whatever":{"deep":[1,2,{"x":null}]})"), "ok"},
        {args_with(R"("monitor":null)"), "ok"},
        {args_with(R"("monitor":null,"monitor":null)"), "duplicate field `monitor`"},
        {args_with(R"("ar_device":"Remote")"), "invalid type: unit variant, expected newtype variant"},
        {args_with(R"("ar_device":{"Remote":"169.254.2.1:52998"})"), "ok"},
        {args_with(R"("ar_device":{"Remote":5})"), "invalid type: integer `5`, expected a string"},
        {args_with(R"("ar_device":{"Rokid":null})"), "ok"},
        {args_with(R"("ar_device":{"Rokid":true})"), "invalid type: boolean `true`, expected unit"},
        {args_with(R"("ar_device":"rokid")"),
         "unknown variant `rokid`, expected one of `Virtual`, `Xreal`, `XrealOne`, `Rokid`, `Nreal`, "
         "`Viture`, "
         "`RayNeo`, `Remote`"},
        {args_with(R"("ar_device":{"Rokid":null,"Xreal":null})"), "expected value"},
        {args_with(R"("fixed_row_column":[2.0,3])"), "invalid type: floating point `2.0`, expected i32"},
        {args_with(R"("fixed_row_column":[2])"), "invalid length 1, expected a tuple of size 2"},
        {args_with(R"("fixed_row_column":[2,3,4])"), "trailing characters"},
        {args_with(R"("fixed_row_column":[-1,0])"), "ok"},
        {args_with(R"("fixed_row_column":[1,2147483648])"),
         "invalid value: integer `2147483648`, expected i32"},
        {args_with(R"("fixed_row_column":"1x3")"),
         "invalid type: string \"1x3\", expected a tuple of size 2"},
        {R"({"initial_rendering_monitors":null,"immersive_assets":[]})",
         "invalid type: null, expected a sequence"},
        {args_with(R"("immersive_assets":[{"path":"p"}])"), "duplicate field `immersive_assets`"},
        {R"({"initial_rendering_monitors":[],"immersive_assets":[{"path":"p"}]})", "missing field `name`"},
        {R"({"initial_rendering_monitors":[],"immersive_assets":[["n"]]})",
         "invalid length 1, expected struct ImmersiveAsset with 2 elements"},
        {R"({"initial_rendering_monitors":[],"immersive_assets":[5]})",
         "invalid type: integer `5`, expected struct ImmersiveAsset"},
        {R"({"initial_rendering_monitors":[{"id":1}],"immersive_assets":[]})", "missing field `name`"},
        {"[null,null,null,[]]", "invalid length 4, expected struct CliArgs with 6 elements"},
        {"[null,null,null,[],null,[],1]", "trailing characters"},
        {R"("args")", "invalid type: string \"args\", expected struct CliArgs"},
        {args_with("") + "\n", "ok"},
        {args_with("") + args_with(""), "trailing characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_fault<CliArgs>(c.text), c.fault) << c.text;
}

TEST(CliArgs, ParsePrintsOneLine) {
    base::out::CaptureLines lines;
    EXPECT_EQ(parse_cli_args(std::nullopt), std::nullopt);
    EXPECT_TRUE(lines.lines().empty());

    auto ok = parse_cli_args(args_with(R"("ar_device":{"Remote":"h:1"},"fixed_row_column":[1,3])"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->ar_device, ArDeviceType::remote("h:1"));
    ASSERT_EQ(lines.lines().size(), 1U);
    EXPECT_EQ(
        lines.lines()[0],
        "Parsed CLI Args: CliArgs { monitor: None, ar_device: Some(Remote(\"h:1\")), fixed_row_column: "
        "Some((1, 3)), initial_rendering_monitors: [], ar_space_display_setup: None, immersive_assets: [] }");

    lines.clear();
    EXPECT_EQ(parse_cli_args("{}"), std::nullopt);
    ASSERT_EQ(lines.lines().size(), 1U);
    EXPECT_EQ(lines.lines()[0],
              "Failed to parse CLI Args: missing field `initial_rendering_monitors` at line 1 column 2");
}

TEST(CliArgs, TextFormOfAssetsAndNames) {
    CliArgs args;
    args.ar_device = ArDeviceType::of(ArDeviceType::Kind::Rokid);
    args.ar_space_display_setup = "Desk \"2\"";
    args.immersive_assets = {{"Space", "C:\\s.glb"}};
    EXPECT_EQ(jsonio::to_text(args),
              "CliArgs { monitor: None, ar_device: Some(Rokid), fixed_row_column: None, "
              "initial_rendering_monitors: [], "
              "ar_space_display_setup: Some(\"Desk \\\"2\\\"\"), immersive_assets: [ImmersiveAsset { name: "
              "\"Space\", "
              "path: \"C:\\\\s.glb\" }] }");
}

TEST(ArDeviceType, JsonForms) {
    EXPECT_EQ(jsonio::to_json(ArDeviceType::of(ArDeviceType::Kind::Xreal)), "\"Xreal\"");
    EXPECT_EQ(jsonio::to_json(ArDeviceType::remote("10.0.0.2:52998")), R"({"Remote":"10.0.0.2:52998"})");
    for (std::size_t i = 0; i + 1 < kArDeviceTypeNames.size(); ++i) {
        auto t = ArDeviceType::of(static_cast<ArDeviceType::Kind>(i));
        EXPECT_EQ(*jsonio::from_json<ArDeviceType>(jsonio::to_json(t)), t);
    }
    EXPECT_EQ(jsonio::from_json<ArDeviceType>("5").error().message, "expected value");
    EXPECT_NE(ArDeviceType::remote("a"), ArDeviceType::remote("b"));
    ArDeviceType with_stray{ArDeviceType::Kind::Xreal, "stray"};
    EXPECT_EQ(with_stray, ArDeviceType::of(ArDeviceType::Kind::Xreal));  // an address only counts for Remote
}

}  // namespace
