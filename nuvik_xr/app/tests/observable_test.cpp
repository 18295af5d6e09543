// Watched values: who hears a change, when, and how often.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "services/observable.hpp"

namespace {

using nvx::Broadcast;
using nvx::Observable;
using nvx::Subscription;

TEST(Observable, ListenersHearRealChangesInTheOrderTheySubscribed) {
    Observable<int> value{1};
    std::vector<std::string> heard;
    auto a = value.subscribe([&](const int& v) { heard.push_back("a" + std::to_string(v)); });
    auto b = value.subscribe([&](const int& v) { heard.push_back("b" + std::to_string(v)); });
    value.set(1);  // the same value: nobody
    value.set(2);
    a.cancel();
    value.set(3);
    { Subscription gone = std::move(b); }
    value.set(4);
    EXPECT_EQ(heard, (std::vector<std::string>{"a2", "b2", "b3"}));
    EXPECT_EQ(value(), 4);
}

TEST(Observable, AListenerThatChangesTheValueAgainLeavesNoOneWithTheOldOne) {
    // As a watch that resets a selection that is not allowed: the listeners after it hear only
    // the reset, once.
    Observable<std::optional<int>> selected;
    std::vector<std::string> heard;
    auto first = selected.subscribe(
        [&](const auto& v) { heard.push_back("first:" + std::to_string(v.value_or(-1))); });
    auto reset = selected.subscribe([&](const auto& v) {
        if (v && *v > 10) selected.set(std::nullopt);
    });
    auto last =
        selected.subscribe([&](const auto& v) { heard.push_back("last:" + std::to_string(v.value_or(-1))); });
    selected.set(42);
    EXPECT_EQ(heard, (std::vector<std::string>{"first:42", "first:-1", "last:-1"}));
    EXPECT_EQ(selected(), std::nullopt);
}

TEST(Broadcast, EveryEventReachesEveryListenerAndASubscriptionMayOutliveIt) {
    Subscription late;
    std::vector<int> heard;
    {
        Broadcast<int> events;
        auto one = events.subscribe([&](const int& e) {
            heard.push_back(e);
            if (e == 1) events.publish(2);  // an event published while one is delivered
        });
        auto two = events.subscribe([&](const int& e) { heard.push_back(10 * e); });
        events.publish(1);
        late = events.subscribe([](const int&) {});
    }
    late.cancel();  // its broadcast is gone: nothing happens
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 20, 10}));
}

}  // namespace
