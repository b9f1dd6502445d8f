// The combo box's recent-items list and hot-track colours, which need no window.
#include "app/widgets/controls/ZivComboBox.h"
#include "framework/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Copies the texts in list order, index 0 (the newest) first, so one comparison checks order,
// content and count together.
std::vector<std::string> Texts(const TZivMRUList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Items().Count(); ++i) {
        texts.push_back(list.Items().Strings(i));
    }
    return texts;
}

using Texts_ = std::vector<std::string>;

TEST(ZivMRUList, NewItemsGoToTheTopAndTheOldestFallOffAtTheLimit) {
    TZivMRUList list;
    EXPECT_EQ(list.MaxItems(), 3);
    fw::Object a;
    fw::Object d;
    list.NewItem("A", &a);
    list.NewItem("B", nullptr);
    list.NewItem("C", nullptr);
    EXPECT_EQ(Texts(list), (Texts_{"C", "B", "A"}));
    // With the limit at 3, the list C, B, A takes D at index 0 and loses A, the oldest.
    list.NewItem("D", &d);
    EXPECT_EQ(Texts(list), (Texts_{"D", "C", "B"}));
    EXPECT_EQ(list.Items().Objects(0), &d);
}

TEST(ZivMRUList, AKnownItemMovesToTheTopWithItsNewObject) {
    TZivMRUList list;
    list.SetMaxItems(2);
    fw::Object first;
    fw::Object second;
    list.NewItem("A", &first);
    list.NewItem("B", nullptr);
    // The list stands at B, A here. The match drops the old entry, so the count stays 2, B
    // survives the limit, and both the new spelling and the new object are kept.
    list.NewItem("a", &second); // texts match without regard to case
    EXPECT_EQ(Texts(list), (Texts_{"a", "B"}));
    EXPECT_EQ(list.Items().Objects(0), &second);
}

TEST(ZivMRUList, RemoveShrinkAndClear) {
    TZivMRUList list;
    for (const char* s : {"A", "B", "C"}) {
        list.NewItem(s, nullptr);
    }
    EXPECT_TRUE(list.RemoveItem("B"));
    // The first call already took B out, and removing an absent text reports false.
    EXPECT_FALSE(list.RemoveItem("B"));
    EXPECT_EQ(Texts(list), (Texts_{"C", "A"}));
    // Shrinking cuts from the bottom: of C, A only the newer C stays.
    list.SetMaxItems(1);
    EXPECT_EQ(Texts(list), (Texts_{"C"}));
    // A limit below zero empties the list rather than failing.
    list.SetMaxItems(-1);
    EXPECT_EQ(list.Items().Count(), 0);
    list.NewItem("X", nullptr);
    EXPECT_EQ(list.Items().Count(), 0);
    // Room is needed again so that X is really stored; otherwise the count would be 0 even without
    // Clear.
    list.SetMaxItems(3);
    list.NewItem("X", nullptr);
    list.Clear();
    EXPECT_EQ(list.Items().Count(), 0);
}

TEST(ZivHTColors, StartsOnTheButtonColoursAndCopiesBoth) {
    TZivHTColors colors;
    EXPECT_EQ(colors.Highlight(), fw::clBtnHighlight);
    EXPECT_EQ(colors.Shadow(), fw::clBtnShadow);
    TZivHTColors other;
    // Both values differ from the defaults checked above, so a colour that Assign missed would
    // show.
    other.SetHighlight(fw::clRed);
    other.SetShadow(fw::clBlue);
    colors.Assign(other);
    EXPECT_EQ(colors.Highlight(), fw::clRed);
    EXPECT_EQ(colors.Shadow(), fw::clBlue);
    fw::StringList notColors;
    EXPECT_THROW(colors.Assign(notColors), fw::EConvertError);
}

} // namespace
} // namespace kx::widgets
