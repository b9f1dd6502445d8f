// The graph's group statistics: each key held once, in the order it was first met (the order of the bars),
// whatever the hash map's order; each reading's level text counted as under ("Low"), over ("High") or OK
// (anything else, the empty text included); an empty key is a group like any other.
#include "app/readings/ReadingsStatistics.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace kx::app {
namespace {

TEST(GroupStatisticsTest, KeepsKeysInTheOrderFirstMetAndCountsEachLevel) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Soup", "Ok"},  {"Chicken", "Low"}, {"Soup", "High"}, {"", "Ok"},       {"Rice", "Low"},    {"Chicken", "Ok"},
        {"Soup", "Low"}, {"Rice", "High"},   {"Chicken", ""},  {"Soup", "High"}, {"Chicken", "low"}, {"", "High"},
    };
    GroupStatistics statistics;
    EXPECT_TRUE(statistics.Empty());
    for (const auto& [key, level] : rows) {
        statistics.Count(key, level);
    }
    EXPECT_EQ(statistics.Keys(), (std::vector<std::string>{"Soup", "Chicken", "", "Rice"}));
    ASSERT_EQ(statistics.GroupCount(), 4u);
    // Under, OK and over per key; "low" in another letter case is no "Low".
    const std::vector<std::array<int32_t, 3>> expected = {{1, 1, 2}, {1, 3, 0}, {0, 1, 1}, {1, 0, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(statistics.Keys()[i]);
        const TStatsArray& counts = statistics.Statistics(i);
        EXPECT_EQ(counts.GetCount(-1), expected[i][0]);
        EXPECT_EQ(counts.GetCount(0), expected[i][1]);
        EXPECT_EQ(counts.GetCount(1), expected[i][2]);
    }
}

TEST(GroupStatisticsTest, ManyKeysStayInOrder) {
    GroupStatistics statistics;
    for (int round = 0; round < 3; ++round) {
        for (int i = 999; i >= 0; --i) {
            statistics.Count("key " + std::to_string(i), "Ok");
        }
    }
    ASSERT_EQ(statistics.GroupCount(), 1000u);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(statistics.Keys()[i], "key " + std::to_string(999 - i));
        ASSERT_EQ(statistics.Statistics(i).GetCount(0), 3);
    }
}

} // namespace
} // namespace kx::app
