#include "nuvik_native/stream.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using nuvik_native::NativeStream;

TEST(NativeStream, PauseHoldsItemsAndResumeDeliversThemInOrder) {
    NativeStream<int> stream;
    std::vector<int> got;
    stream.push_item(1);
    stream.listen([&](const int& v) { got.push_back(v); });
    stream.pause();
    stream.push_item(2);
    stream.push_item(3);
    EXPECT_EQ(got, (std::vector<int>{1}));
    stream.resume();
    stream.push_item(4);
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
}

TEST(NativeStream, AnErrorEndsItOnceAndClosesTheChannelAtOnce) {
    NativeStream<int> stream;
    int closed = 0;
    stream.set_closer([&] { ++closed; });
    stream.push_item(1);
    stream.push_error(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_EQ(closed, 1);  // closed on arrival, before anyone listens
    stream.push_item(2);
    stream.push_end();
    std::vector<int> got;
    int errors = 0;
    int done = 0;
    stream.listen([&](const int& v) { got.push_back(v); }, [&](std::exception_ptr) { ++errors; },
                  [&] { ++done; });
    EXPECT_EQ(got, (std::vector<int>{1}));
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(closed, 1);
}

TEST(NativeStream, CancellingFromInsideTheListenerStopsDeliveryAndOneListenerOnly) {
    NativeStream<int> stream;
    int closed = 0;
    stream.set_closer([&] { ++closed; });
    for (int i = 0; i < 5; ++i) stream.push_item(i);
    std::vector<int> got;
    stream.listen([&](const int& v) {
        got.push_back(v);
        if (v == 1) stream.cancel();
    });
    EXPECT_EQ(got, (std::vector<int>{0, 1}));
    EXPECT_EQ(closed, 1);
    EXPECT_THROW(stream.listen([](const int&) {}), std::logic_error);
}

TEST(NativeStream, TheLastCopyGoingClosesTheChannel) {
    int closed = 0;
    {
        NativeStream<int> stream;
        stream.set_closer([&] { ++closed; });
        auto weak = stream.weak();
        auto copy = weak.lock();
        ASSERT_TRUE(copy);
    }
    EXPECT_EQ(closed, 1);
}

}  // namespace
