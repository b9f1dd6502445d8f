// The index's pointer map against a node-based map: seeded inserts, updates and removals over a small pool
// of addresses (so probe runs wrap the table's end and removals shift entries back), checked after every step.
#include "app/widgets/reportview/ZivRvPointerMap.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <unordered_map>
#include <vector>

namespace kx::widgets::test {
namespace {

TEST(RvPointerMapTest, AgreesWithANodeMapThroughInsertsAndRemovals) {
    std::vector<uint64_t> pool(600);
    std::mt19937 engine(20261213);
    TRvPointerMap<int32_t> map;
    std::unordered_map<void*, int32_t> reference;
    for (int32_t step = 0; step < 20000; ++step) {
        void* key = &pool[engine() % pool.size()];
        const uint32_t action = engine() % 10;
        if (action < 4) {
            EXPECT_EQ(map.Insert(key, step), reference.emplace(key, step).second);
        } else if (action < 5) {
            map.Set(key, step);
            reference[key] = step;
        } else if (action < 9) {
            EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
        } else if (step % 1000 == 999) {
            map.Clear();
            reference.clear();
        }
        ASSERT_EQ(map.Size(), reference.size()) << "step " << step;
        if (step % 97 == 0) {
            // Every key of the pool: present ones with their value, the others absent.
            for (uint64_t& slot : pool) {
                const auto it = reference.find(&slot);
                const int32_t* found = map.Find(&slot);
                ASSERT_EQ(found != nullptr, it != reference.end()) << "step " << step;
                if (found != nullptr) {
                    EXPECT_EQ(*found, it->second);
                }
            }
        }
    }
    size_t visited = 0;
    map.ForEach([&](const void* key, int32_t value) {
        ++visited;
        EXPECT_EQ(reference.at(const_cast<void*>(key)), value);
    });
    EXPECT_EQ(visited, reference.size());
}

TEST(RvPointerMapTest, EmptyMapFindsAndRemovesNothing) {
    TRvPointerMap<int32_t> map;
    int32_t x = 0;
    EXPECT_EQ(map.Find(&x), nullptr);
    EXPECT_FALSE(map.Erase(&x));
    EXPECT_TRUE(map.Insert(&x, 1));
    EXPECT_FALSE(map.Insert(&x, 2));
    EXPECT_EQ(*map.Find(&x), 1);
    EXPECT_TRUE(map.Erase(&x));
    EXPECT_EQ(map.Size(), 0u);
}

} // namespace
} // namespace kx::widgets::test
