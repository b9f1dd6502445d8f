// The framework's string list: unsorted and sorted order, lookups without regard to case, the objects kept
// beside the texts, copying from another list, splitting text into lines, change notices and refusals.
#include "framework/Exception.h"
#include "framework/Font.h"
#include "framework/StringList.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Checks a string list through its public calls, comparing whole snapshots of its texts that this
// helper reads through Count and Strings. The fixture below adds a counter of change notices, so a
// test can check the contents and also how many notices the calls gave. Tests interested only in
// later notices set the counter back to zero first. The table of SetText cases needs no notices
// and runs on plain lists.
std::vector<std::string> TextsOf(const StringList& list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) {
        texts.push_back(list.Strings(i));
    }
    return texts;
}

// A list that counts its change notices.
struct FwStringListCounted : ::testing::Test {
    StringList list;
    int changes = 0;
    void SetUp() override {
        list.OnChange = [this](Object* sender) {
            EXPECT_EQ(sender, &list);
            ++changes;
        };
    }
};

TEST_F(FwStringListCounted, UnsortedListKeepsTheOrderGivenAndFindsTextsWithoutRegardToCase) {
    EXPECT_EQ(list.Add("Pump"), 0);
    EXPECT_EQ(list.Add("flow"), 1);
    list.Insert(0, "Valve");
    // Three texts are in the list here, so index 3 equals the count and the insert appends.
    list.Insert(3, "pump");
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Valve", "Pump", "flow", "pump"}));
    // "pump" at index 3 matches too; the first match is the one returned.
    EXPECT_EQ(list.IndexOf("PUMP"), 1);
    EXPECT_EQ(list.IndexOf("Flow"), 2);
    EXPECT_EQ(list.IndexOf("Pum"), -1);
    list.SetStrings(2, "Level");
    list.Delete(0);
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Pump", "Level", "pump"}));
    // Two Adds, two Inserts, one SetStrings and one Delete give one notice each.
    EXPECT_EQ(changes, 6);
    list.Clear();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Only the first Clear adds a notice; clearing an empty list changes nothing and stays silent.
    EXPECT_EQ(changes, 7);
}

TEST_F(FwStringListCounted, SortedListInsertsInPlaceKeepsDuplicatesAndSearchesBinary) {
    list.Add("delta");
    list.Add("Bravo");
    list.Add("alpha");
    list.SetSorted(true);
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"alpha", "Bravo", "delta"}));
    // Three Adds, then one notice for the sort itself.
    EXPECT_EQ(changes, 4);

    Font first;
    Font second;
    EXPECT_EQ(list.AddObject("charlie", &first), 2);
    // An equal text goes behind those already there: after "Bravo" at 1, which pushes "charlie"
    // from 2 to 3.
    EXPECT_EQ(list.AddObject("BRAVO", &second), 2);
    EXPECT_EQ(list.Add("Zulu"), 5);
    // The empty text sorts before all others and shifts them, so "Zulu", added at 5, is later
    // found at 6.
    EXPECT_EQ(list.Add(""), 0);
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"", "alpha", "Bravo", "BRAVO", "charlie", "delta", "Zulu"}));
    EXPECT_EQ(list.Objects(3), &second);
    EXPECT_EQ(list.Objects(4), &first);
    EXPECT_EQ(list.IndexOf("bravo"), 2);
    EXPECT_EQ(list.IndexOf("CHARLIE"), 4);
    EXPECT_EQ(list.IndexOf("echo"), -1);
    EXPECT_EQ(list.IndexOf("zulu"), 6);

    // In a sorted list the order decides the place, so calls that name a position are refused.
    EXPECT_THROW(list.Insert(0, "x"), EListError);
    EXPECT_THROW(list.SetStrings(0, "x"), EListError);
    EXPECT_EQ(list.Count(), 7);

    // Turning sorting off keeps the order; later additions go to the end.
    list.SetSorted(false);
    EXPECT_EQ(list.Add("able"), 7);
    // "able" now stands behind "Zulu", out of order, so the lookup can no longer rely on a binary
    // search.
    EXPECT_EQ(list.IndexOf("ABLE"), 7);
}

TEST_F(FwStringListCounted, IndexesOutsideTheListRaiseAndChangeNothing) {
    list.Add("one");
    changes = 0;
    EXPECT_THROW(list.Strings(1), EListError);
    EXPECT_THROW(list.Strings(-1), EListError);
    EXPECT_THROW(list.SetStrings(1, "x"), EListError);
    EXPECT_THROW(list.Objects(1), EListError);
    EXPECT_THROW(list.SetObjects(-1, nullptr), EListError);
    EXPECT_THROW(list.Delete(1), EListError);
    // With one text, index 1 would still append; 2 is the first index refused.
    EXPECT_THROW(list.Insert(2, "x"), EListError);
    EXPECT_THROW(list.Insert(-1, "x"), EListError);
    try {
        list.Delete(5);
        ADD_FAILURE() << "no error for index 5";
    } catch (const EListError& error) {
        EXPECT_NE(error.Message().find("5"), std::string::npos) << error.Message();
    }
    EXPECT_EQ(TextsOf(list), std::vector<std::string>{"one"});
    EXPECT_EQ(changes, 0);
}

TEST(FwStringList, SetTextSplitsLinesAndTextJoinsThem) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"one line without break", "one", {"one"}},
        {"final break adds no line", "one\ntwo\n", {"one", "two"}},
        {"carriage returns before breaks dropped", "one\r\ntwo\r\n", {"one", "two"}},
        {"empty lines kept", "\n\nthree", {"", "", "three"}},
        {"lone carriage return kept", "a\rb", {"a\rb"}},
    };
    for (const Case& c : cases) {
        StringList list;
        // The old text shows that SetText replaces the contents instead of adding to them.
        list.Add("old");
        list.SetText(c.text);
        EXPECT_EQ(TextsOf(list), c.lines) << c.name;
    }
    StringList list;
    list.SetText("b\na\n");
    EXPECT_EQ(list.Text(), "b\na\n");
    list.SetSorted(true);
    list.SetText("b\nC\na");
    // Text ends each line with a break, the last one too, though the input had none there.
    EXPECT_EQ(list.Text(), "a\nb\nC\n");
}

TEST_F(FwStringListCounted, AssignCopiesTextsAndObjectsAndKeepsTheSortedFlag) {
    Font font;
    StringList source;
    source.AddObject("zeta", &font);
    source.Add("Alpha");
    list.Add("stale");
    list.SetSorted(true);
    changes = 0;

    list.Assign(source);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Alpha", "zeta"}));
    // The object moves with its text: "zeta" was at 0 in the source and is at 1 after sorting.
    EXPECT_EQ(list.Objects(1), &font);
    EXPECT_EQ(changes, 1);

    StringList unsorted;
    unsorted.Assign(list);
    // The target keeps its own flag: it takes over the sorted order as it stands, and "beta" then
    // goes to the end.
    EXPECT_FALSE(unsorted.Sorted());
    unsorted.Add("beta");
    EXPECT_EQ(TextsOf(unsorted), (std::vector<std::string>{"Alpha", "zeta", "beta"}));
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Alpha", "zeta"}));

    // Assigning a list to itself must not empty it before the copying.
    list.Assign(list);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_THROW(list.Assign(font), EConvertError);
    EXPECT_EQ(TextsOf(list), (std::vector<std::string>{"Alpha", "zeta"}));

    // A copy is a list of its own, without the original's change handler.
    StringList copy(list);
    copy.Add("gamma");
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_EQ(list.Count(), 2);
    // Still the one notice from the first Assign: the self-assignment, the refused font and the
    // copy's Add gave none.
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace kx::fw
