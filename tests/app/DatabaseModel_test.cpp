/*
 * Checks the free functions behind a database entry: item name clean-up, rounding and scale
 * conversion of values, and edits of the corrective action list. The tests run tables of inputs
 * and expected results, and each list case starts from a fresh entry, so the cases do not depend
 * on their order. An absent list and an empty one are kept apart by the edits, but both turn into
 * no bytes as a multi-string. That last form is tested in both directions, from entry to bytes and
 * from bytes to names.
 */
#include "app/database/DatabaseModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kx::app {
namespace {

using Names = std::vector<std::string>;

// Passing std::nullopt gives an entry with no list at all, which differs from Names{}, a list that
// exists but holds nothing.
DatabaseEntry EntryWith(std::optional<Names> actions) {
    DatabaseEntry entry;
    entry.correctiveActions = std::move(actions);
    return entry;
}

TEST(DatabaseModel, NamesAreNormalisedAndUpperCasedAtTheFirstLetterOnly) {
    struct Case {
        std::string name;
        std::string normalised;
        std::string upperFirst;
    };
    // NormaliseItemName trims before it raises the first letter, while UpperFirst takes the first
    // character as it stands, so the leading blank leaves "  chicken  " unchanged. The byte 0xB0
    // is a literal of its own because a hex escape takes in every hex digit after it, and C is
    // one.
    const Case cases[] = {
        {"  chicken  ", "Chicken", "  chicken  "},
        {"beef stew", "Beef stew", "Beef stew"},
        {"   ", "", "   "},
        {"", "", ""},
        {"1st fridge", "1st fridge", "1st fridge"},
        // 8-bit texts of the code page: their letters have capitals too, the rest passes unchanged.
        {"\xe9t\xe9", "\xc9t\xe9", "\xc9t\xe9"},
        {"\xb0"
         "C",
         "\xb0"
         "C",
         "\xb0"
         "C"},
        {"zone \xb0", "Zone \xb0", "Zone \xb0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormaliseItemName(c.name), c.normalised);
        EXPECT_EQ(UpperFirst(c.name), c.upperFirst);
    }
}

TEST(DatabaseModel, RoundsToATenthWithHalvesAwayFromZero) {
    // 0.25 is exact in binary and so a true half: 2.5 tenths go to 3, where rounding to even would
    // give 0.2.
    const struct {
        double value;
        double rounded;
    } cases[] = {{20.04, 20.0}, {20.05, 20.1}, {-20.05, -20.1}, {-0.04, 0.0},
                 {0.25, 0.3},   {-3.45, -3.5}, {99.99, 100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // This comparison takes 0.0 and -0.0 as equal, so the -0.04 case does not fix the sign of
        // the zero.
        EXPECT_DOUBLE_EQ(RoundToTenth(c.value), c.rounded);
    }
    EXPECT_TRUE(std::isnan(RoundToTenth(std::nan(""))));
}

TEST(DatabaseModel, SpecificationsConvertBetweenScalesInSinglePrecision) {
    const struct {
        double value;
        uint16_t from;
        uint16_t to;
        float converted;
    } cases[] = {
        {100.0, 1, 2, 212.0f},
        {32.0, 2, 1, 0.0f},
        {-40.0, 1, 2, -40.0f},
        {20.1, 1, 1, 20.1f},
        {75.3, 2, 1, static_cast<float>((75.3 - 32) * 5 / 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The result is a double that carries only float precision. 20.1 from scale 1 to 1 gives
        // 20.1f, about 20.1000004, so the narrowing happens even when the scale stays the same.
        const double converted = ConvertSpecification(c.value, c.from, c.to);
        // Held exactly as the single-precision value.
        EXPECT_EQ(converted, static_cast<double>(c.converted));
    }
    // Beyond the single range a value becomes infinite with its sign; not-a-number stays so.
    EXPECT_EQ(ConvertSpecification(1e300, 1, 2), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ConvertSpecification(-1e300, 2, 2), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ConvertSpecification(std::nan(""), 2, 1)));
}

TEST(DatabaseModel, CheckingAndUncheckingEditsTheListOnlyWhenItChanges) {
    struct Case {
        const char* title;
        std::optional<Names> before;
        std::string name;
        bool checked;
        std::optional<Names> after;
    };
    // Checking a name already present must not add it twice, and unchecking without a list must
    // not create one.
    const Case cases[] = {
        {"check makes the list", std::nullopt, "Discard", true, Names{"Discard"}},
        {"check appends", Names{"Discard"}, "Reheat", true, Names{"Discard", "Reheat"}},
        {"check of a present name", Names{"Discard", "Reheat"}, "Discard", true, Names{"Discard", "Reheat"}},
        {"uncheck removes", Names{"Discard", "Reheat", "Cool"}, "Reheat", false, Names{"Discard", "Cool"}},
        {"uncheck of the last keeps an empty list", Names{"Discard"}, "Discard", false, Names{}},
        {"uncheck without a list", std::nullopt, "Discard", false, std::nullopt},
        {"names match exactly", Names{"Discard"}, "discard", false, Names{"Discard"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DatabaseEntry entry = EntryWith(c.before);
        SetPairCorrectiveAction(entry, c.name, c.checked);
        // Comparing the optionals tells an absent list from an empty one, so Names{} fails where
        // std::nullopt is expected.
        EXPECT_EQ(entry.correctiveActions, c.after);
        // Afterwards the name is on the list exactly when it was checked.
        EXPECT_EQ(PairHasCorrectiveAction(entry, c.name), c.checked);
    }
}

TEST(DatabaseModel, RenameKeepsThePlaceAndRemoveTakesOnlyTheName) {
    struct Case {
        const char* title;
        std::optional<Names> before;
        std::optional<Names> renamed;
        std::optional<Names> removed;
    };
    // Discard renamed to Re-cook; then Cool removed.
    const Case cases[] = {
        {"middle", Names{"Wash", "Discard", "Cool"}, Names{"Wash", "Re-cook", "Cool"}, Names{"Wash", "Discard"}},
        // A list read from a file may name an action twice: no place keeps the old name.
        {"named twice", Names{"Discard", "Wash", "Discard", "Cool"}, Names{"Re-cook", "Wash", "Re-cook", "Cool"},
         Names{"Discard", "Wash", "Discard"}},
        {"absent name", Names{"Wash"}, Names{"Wash"}, Names{"Wash"}},
        {"no list", std::nullopt, std::nullopt, std::nullopt},
        {"empty list", Names{}, Names{}, Names{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DatabaseEntry renamed = EntryWith(c.before);
        RenamePairCorrectiveAction(renamed, "Discard", "Re-cook");
        EXPECT_EQ(renamed.correctiveActions, c.renamed);
        EXPECT_FALSE(PairHasCorrectiveAction(renamed, "Discard"));
        // The removal starts from the original list again, not from the renamed one, so Discard is
        // still there in the expected result.
        DatabaseEntry removed = EntryWith(c.before);
        RemovePairCorrectiveAction(removed, "Cool");
        EXPECT_EQ(removed.correctiveActions, c.removed);
        EXPECT_FALSE(PairHasCorrectiveAction(removed, "Cool"));
    }
}

TEST(DatabaseModel, MultiStringIsNoneForAnAbsentOrEmptyListAndSplitsBack) {
    EXPECT_TRUE(BuildCorrectiveActionMultiString(EntryWith(std::nullopt)).empty());
    EXPECT_TRUE(BuildCorrectiveActionMultiString(EntryWith(Names{})).empty());
    const std::vector<char> text = BuildCorrectiveActionMultiString(EntryWith(Names{"Discard", "Re-cook"}));
    // Each name ends in a null and one more null ends the list: 7 + 1 + 7 + 1 + 1 = 17 bytes. The
    // length is passed because std::string would otherwise stop at the first null.
    EXPECT_EQ(std::string(text.begin(), text.end()), std::string("Discard\0Re-cook\0\0", 17));
    EXPECT_EQ(SplitMultiString(text.data(), text.size()), (Names{"Discard", "Re-cook"}));

    struct Case {
        const char* title;
        std::string bytes;
        Names names;
    };
    // A name counts only if its null lies within the given size: "A\0Bee" yields just A, while
    // "A\0B\0" yields both names although the null that closes the list is absent.
    const Case cases[] = {
        {"empty list", std::string("\0", 1), {}},
        {"no bytes", "", {}},
        {"stops at the empty name", std::string("A\0\0B\0\0", 6), {"A"}},
        {"list not ended inside", std::string("A\0B\0", 4), {"A", "B"}},
        {"last name not ended inside", std::string("A\0Bee", 5), {"A"}},
        {"8-bit names",
         std::string("\xb0"
                     "C\0\0",
                     4),
         {"\xb0"
          "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(SplitMultiString(c.bytes.data(), c.bytes.size()), c.names);
    }
    // A null pointer gives no names even when a size of 10 comes with it.
    EXPECT_TRUE(SplitMultiString(nullptr, 10).empty());
}

} // namespace
} // namespace kx::app
