// When the X server refuses a request half way, or the call itself is hostile, the desktop is
// left as it was; and displays left behind by a run that ended without removing them are found
// and removed by the next.
#include <gtest/gtest.h>

#include "library.hpp"
#include "nuvikcore/functions.hpp"
#include "nuvikcore/replies.hpp"
#include "testsupport/build_tree.hpp"
#include "testsupport/randr_state.hpp"
#include "testsupport/x_server.hpp"
#include "virtual_displays_x11.hpp"

namespace {

using namespace nuvikcore;
using testsupport::output_of;
using testsupport::screen_state;
using testsupport::without_dummy_connection;
using Kind = testsupport::XServer::Kind;

const DisplayRequest kDesktop{1920, 1080, 60, "Virtual Desktop 1"};

TEST(VirtualDisplayRefusals, ARefusedStepUndoesWhatWasMadeAndIsNamed) {
    struct Case {
        Kind server;
        const char* step;
        const char* said;
    };
    const Case cases[] = {
        {Kind::XorgDummy, "record the screen's size", "refused to record the screen's size: BadValue"},
        {Kind::XorgDummy, "grow the screen", "refused to grow the screen: BadValue"},
        {Kind::XorgDummy, "create the mode", "refused to create the mode: BadWindow"},
        {Kind::XorgDummy, "give the output the mode", "refused to give the output DUMMY1 the mode: "},
        {Kind::XorgDummy, "switch on the output", "refused to switch on the output DUMMY1: BadValue"},
        {Kind::XorgDummyOutputsInUse, "grow the screen", "refused to grow the screen: BadValue"},
        {Kind::XorgDummyOutputsInUse, "lay the monitor over the new area",
         "refused to lay the monitor over the new area: BadAtom"},
    };
    for (Kind kind : {Kind::XorgDummy, Kind::XorgDummyOutputsInUse}) {
        testsupport::XServer x({kind, 1920, 1080, true});
        ASSERT_TRUE(x.ok()) << x.error();
        const std::string before = screen_state(x);
        for (const auto& c : cases) {
            if (c.server != kind) continue;
            SCOPED_TRACE(c.step);
            auto displays = x11_virtual_displays(c.step);
            auto made = displays->add(kDesktop);
            ASSERT_FALSE(made.has_value()) << "made " << *made;
            EXPECT_NE(made.error().find("\"Virtual Desktop 1\" was not made"), std::string::npos)
                << made.error();
            EXPECT_NE(made.error().find(c.said), std::string::npos) << made.error();
            EXPECT_TRUE(displays->ids().empty());
            EXPECT_EQ(screen_state(x), before);
        }
        // The same request unspoiled is made, and goes again.
        auto displays = x11_virtual_displays({});
        auto made = displays->add(kDesktop);
        ASSERT_TRUE(made.has_value()) << made.error();
        ASSERT_TRUE(displays->remove_all().has_value());
        EXPECT_EQ(without_dummy_connection(screen_state(x)), without_dummy_connection(before));
    }
}

// The library's reply to one call, as the app's worker gets it.
Bytes call(std::int32_t id, const Bytes& args) {
    return library().handle(id, args, false);
}

TEST(VirtualDisplayRefusals, ANameThatIsNotUtf8IsThatDisplaysRefusalNotABrokenCall) {
    testsupport::XServer x({Kind::XorgDummy, 1920, 1080, true});
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string before = screen_state(x);
    const auto address = registry().add(std::make_shared<VirtualDisplayService>());
    auto config = [&](std::string_view name) {
        records::wire::VectorSink sink;
        records::wire::Writer w(sink);
        w.u64(address);
        w.u32(1920);
        w.u32(1080);
        w.u32(110);
        w.boolean(false);
        w.u32(60);
        w.bytes({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
        return sink.take();
    };
    registry().change_count(address, OpaqueType::VirtualDisplay, +1);  // the count the call gives back
    const Bytes absent = {NV_ACTION_SUCCESS, 0};
    EXPECT_EQ(call(fn::VirtualDisplay_addVirtualDisplay, config("Desk \xFF\xFE")), absent);
    EXPECT_EQ(screen_state(x), before);
    // A frame cut short is a broken call: a panic, and nothing made either.
    Bytes cut = config("Desk");
    cut.resize(cut.size() - 2);
    registry().change_count(address, OpaqueType::VirtualDisplay, +1);
    EXPECT_EQ(call(fn::VirtualDisplay_addVirtualDisplay, cut).at(0), NV_ACTION_PANIC);
    EXPECT_EQ(screen_state(x), before);
    registry().change_count(address, OpaqueType::VirtualDisplay, -1);
}

TEST(VirtualDisplayRefusals, DisplaysOfARunThatEndedWithoutRemovingThemAreFoundAndRemoved) {
    for (Kind kind : {Kind::XorgDummy, Kind::XorgDummyOutputsInUse}) {
        testsupport::XServer x({kind, 1920, 1080, true});
        ASSERT_TRUE(x.ok()) << x.error();
        const std::string before = screen_state(x);
        // A process that makes two displays and is killed before it can remove them.
        const int status = x.run(std::string(NV_DISPLAY_MAKER) + " 1920x1080@60:One 1280x720@60:Two");
        EXPECT_TRUE(status == 128 + 9 || status == -1)
            << "the maker was to be killed, not to end with " << status;
        auto displays = x11_virtual_displays({});
        EXPECT_EQ(displays->ids().size(), 2u) << output_of(x, "xrandr --listmonitors");
        ASSERT_TRUE(displays->remove_all().has_value());
        EXPECT_TRUE(displays->ids().empty());
        EXPECT_EQ(without_dummy_connection(screen_state(x)), without_dummy_connection(before));
    }
}

}  // namespace
