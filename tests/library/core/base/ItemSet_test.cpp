#include "core/base/ItemSet.h"
#include "core/base/ValueSlot.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// An item set answers for any bit of the mask, not for all of them.
TEST(ItemSet, HasAnswersForAnyBitOfTheMask) {
    const struct {
        uint32_t flags, mask;
        bool has;
    } cases[] = {
        {0x00000000, 0xFFFFFFFF, false}, {0x00000005, 0x00000004, true}, {0x00000005, 0x00000006, true},
        {0x00000005, 0x0000000A, false}, {0x80000000, 0x80000001, true}, {0x80000000, 0x00000000, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemSet{c.flags}.Has(c.mask), c.has) << std::hex << c.flags << " " << c.mask;
    }
}

TEST(ValueSlot, KeepsTheWholeValueSet) {
    ValueSlot slot;
    EXPECT_EQ(slot.Get(), 0u);
    slot.Set(0xFEDCBA98u);
    EXPECT_EQ(slot.Get(), 0xFEDCBA98u);
}

} // namespace
} // namespace kx
