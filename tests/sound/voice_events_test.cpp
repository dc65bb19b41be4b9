#include <gtest/gtest.h>

#include "sound/voice_events.h"

namespace velt {
namespace {

std::vector<int> Times(const std::vector<VoiceEvent>& events) {
    std::vector<int> t;
    for (const auto& e : events) t.push_back(e.time);
    return t;
}

VoiceEvent At(int time, std::string name = "") {
    VoiceEvent e;
    e.time = time;
    e.kind = VoiceEvent::kFace;
    e.name = std::move(name);
    return e;
}

TEST(VoiceEventTimeline, KeptSortedAndEqualTimesRunInTheOrderAdded) {
    VoiceEventTimeline t;
    for (int time : {300, 100, 200, 100, 0}) t.Add(At(time, std::to_string(time)));
    EXPECT_EQ(Times(t.events()), (std::vector<int>{0, 100, 100, 200, 300}));
    // A new event goes before the first one whose time is at least its own.
    t.Add(At(100, "late"));
    EXPECT_EQ(t.events()[1].name, "late");

    EXPECT_EQ(Times(t.TakeDue(0)), (std::vector<int>{0}));
    EXPECT_TRUE(t.TakeDue(99).empty());
    EXPECT_EQ(Times(t.TakeDue(250)), (std::vector<int>{100, 100, 100, 200}));
    EXPECT_EQ(t.waiting(), 1u);
    EXPECT_EQ(Times(t.TakeDue(100000)), (std::vector<int>{300}));
    EXPECT_TRUE(t.TakeDue(100000).empty());  // each event runs once
}

TEST(VoiceEventTimeline, DropsPastSixteenUntilCleared) {
    VoiceEventTimeline t;
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(t.Add(At(i * 10)));
    EXPECT_FALSE(t.Add(At(5)));
    EXPECT_EQ(t.size(), 16u);
    // Events that ran still count until the next voice.
    t.TakeDue(1000);
    EXPECT_FALSE(t.Add(At(5)));
    t.Clear();
    EXPECT_TRUE(t.Add(At(5)));
    EXPECT_EQ(t.waiting(), 1u);
}

TEST(VoiceEventTimeline, AnEventEarlierThanOnesThatRanStillRunsOnce) {
    VoiceEventTimeline t;
    t.Add(At(100, "a"));
    t.Add(At(300, "c"));
    ASSERT_EQ(t.TakeDue(150).size(), 1u);
    t.Add(At(50, "b"));  // added after "a" ran: it is due at once, and "a" does not run again
    auto due = t.TakeDue(150);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].name, "b");
    due = t.TakeDue(300);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].name, "c");
}

}  // namespace
}  // namespace velt
