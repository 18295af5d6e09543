// Every record that crosses the bridge, as bytes: the form the app and the library must keep.
#include "records/bridge.hpp"
#include "records/testing/rendering_window.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace records;
using records::wire::Reader;
using records::wire::VectorSink;
using records::wire::Writer;

template <class T>
std::string hex_of(const T& value) {
    VectorSink sink;
    Writer w(sink);
    codec::write(w, value);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto b : sink.bytes()) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

template <class T, class Read>
void expect_reads_back(const std::string& hex, const T& value, Read read) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    Reader r(bytes);
    EXPECT_EQ(read(r), value);
    EXPECT_EQ(r.remaining(), 0u);
}

RenderingWindow display() {
    return samples::window(3)
        .named("DP-1", "Desk")
        .at(-2560, 120)
        .sized(2560, 1440)
        .scaled(1.5)
        .display(270, 144, false)
        .captured({true, Resolution::Captured, Fps::F30});
}

RenderingWindow picked() {
    return samples::window(0x01020304)
        .named("Notes", "Notes")
        .sized(800, 600)
        .picked(true)
        .captured({false, Resolution::R480p, Fps::F120});
}

// The bytes as the library and the app write them today; a change here breaks the other end.
const std::string kPicked =
    "04030201"
    "050000004e6f746573"
    "050000004e6f746573"
    "00000000"
    "00000000"
    "20030000"
    "58020000"
    "000000000000f03f"
    "01000000"
    "01"
    "00"
    "00000000"
    "04000000";

TEST(RecordBytes, EveryRecordKeepsItsBytes) {
    CliArgs args;
    args.monitor = display();
    args.ar_device = ArDeviceType::remote("h:1");
    args.fixed_row_column = std::pair{2, 3};
    args.initial_rendering_monitors = {picked()};
    args.ar_space_display_setup = "Desk";
    args.immersive_assets = {{"Beach", "/b.glb"}};
    const std::string display_bytes =
        "03000000"
        "0400000044502d31"
        "040000004465736b"
        "00f6ffff"
        "78000000"
        "000a0000"
        "a0050000"
        "000000000000f83f"
        "00000000"
        "00008743"
        "00001043"
        "00"
        "01"
        "06000000"
        "00000000";

    struct Case {
        const char* what;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"display window", hex_of(display()), display_bytes},
        {"picked window", hex_of(picked()), kPicked},
        {"immersive asset", hex_of(ImmersiveAsset{"Beach", "/b.glb"}),
         "050000004265616368"
         "060000002f622e676c62"},
        {"cli args", hex_of(args),
         "01" + display_bytes +
             "01"
             "07000000"
             "03000000683a31"
             "01"
             "02000000"
             "03000000"
             "01000000" +
             kPicked +
             "01"
             "040000004465736b"
             "01000000"
             "050000004265616368"
             "060000002f622e676c62"},
        {"activate", hex_of(ServerMessage::activate(picked())), "04000000" + kPicked},
        {"deactivate", hex_of(ServerMessage::deactivate(picked())), "05000000" + kPicked},
        {"exit", hex_of(ServerMessage::of(ServerMessage::Kind::Exit)), "02000000"},
        {"copy display", hex_of(ClientMessage::copy_display(picked())), "07000000" + kPicked},
        {"add display", hex_of(ClientMessage::add_display(1920, 1080)),
         "04000000"
         "0000f044"
         "00008744"},
        {"calibration complete", hex_of(ClientMessage::of(ClientMessage::Kind::CalibrationComplete)),
         "0a000000"},
        {"calibration progress", hex_of(FusionEvent{fusion::CalibrationProgress{0.75}}),
         "00000000"
         "0000403f"},
        {"glasses connected", hex_of(FusionEvent{fusion::GlassConnected{"Air"}}),
         "03000000"
         "03000000416972"},
        {"fusion error", hex_of(FusionEvent{fusion::Error{"e"}}),
         "06000000"
         "0100000065"},
        {"device",
         hex_of(ArDevice{"1:2", "Air", "X", 0x3318, 0x0424, ArDeviceType{ArDeviceType::Kind::RayNeo, {}}}),
         "03000000313a32"
         "03000000416972"
         "0100000058"
         "1833"
         "2404"
         "06000000"},
        {"target", hex_of(Target{9, "T", std::pair{640u, 480u}, std::pair{10u, 20u}, false}),
         "09000000"
         "0100000054"
         "01"
         "80020000"
         "e0010000"
         "01"
         "0a000000"
         "14000000"
         "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.bytes, c.expected) << c.what;

    expect_reads_back(display_bytes, display(), codec::read<RenderingWindow>);
    expect_reads_back(kPicked, picked(), codec::read<RenderingWindow>);
    expect_reads_back(cases[3].expected, args, codec::read<CliArgs>);
}

}  // namespace
