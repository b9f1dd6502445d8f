/*
 * Checks the open count and the text conversions that TZivAbstractStore provides to its
 * subclasses. MapStore supplies the string primitives over a map and counts how often the medium
 * is opened and closed; two stores derived from it throw on opening or closing, and BareStore
 * overrides nothing. Integers and Booleans pass through ReadString and WriteString, so a test can
 * plant any text and see how it is read. TZivStoreOpener ties Open and Close to a scope, and the
 * tests follow the count through normal exits, exceptions and failures of the medium itself.
 */
#include "app/widgets/storage/ZivAbstractStore.h"
#include "framework/Exception.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kx::widgets {
namespace {

// A store over a map, counting how often its medium is opened and closed.
class MapStore : public TZivAbstractStore {
public:
    MapStore() : TZivAbstractStore(nullptr) {}

    std::string ReadString(const std::string& section, const std::string& item,
                           const std::string& defaultValue) override {
        // The default stands in only for an absent item. An item stored as empty text comes back
        // empty, which the conversion tests rely on.
        const auto found = values.find({section, item});
        return found == values.end() ? defaultValue : found->second;
    }
    void WriteString(const std::string& section, const std::string& item, const std::string& value) override {
        values[{section, item}] = value;
    }

    std::map<std::pair<std::string, std::string>, std::string> values;
    int opened = 0;
    int closed = 0;

protected:
    void DoOpen() override { ++opened; }
    void DoClose() override { ++closed; }
};

// A store that supplies nothing of its own.
class BareStore : public TZivAbstractStore {
public:
    BareStore() : TZivAbstractStore(nullptr) {}
};

TEST(AbstractStore, OnlyTheOutermostOpenAndCloseReachTheMedium) {
    MapStore store;
    store.Open();
    store.Open();
    EXPECT_EQ(store.opened, 1);
    store.Close();
    EXPECT_EQ(store.closed, 0) << "an inner Close keeps the medium open";
    store.Close();
    EXPECT_EQ(store.closed, 1);
    // The count stays at 0 and does not drop to -1, so the Open that follows is again an outermost
    // one and reaches the medium.
    store.Close();
    EXPECT_EQ(store.closed, 2) << "a Close at count 0 closes the medium again";
    EXPECT_EQ(store.OpenCount(), 0);
    store.Open();
    EXPECT_EQ(store.opened, 2);
}

// A store whose medium cannot be opened the first time.
class FailingOpenStore : public MapStore {
public:
    int failures = 1;

protected:
    void DoOpen() override {
        if (failures > 0) {
            // Counted down before the throw, so with the starting value of 1 the first open fails
            // and the second succeeds.
            --failures;
            throw fw::Exception("medium not there");
        }
        MapStore::DoOpen();
    }
};

TEST(AbstractStore, AnOpenThatFailsIsNotCountedSoTheNextOpenTriesAgain) {
    FailingOpenStore store;
    // The exception leaves the opener's constructor, so its destructor does not run and no Close
    // follows.
    EXPECT_THROW(TZivStoreOpener opener(store), fw::Exception);
    EXPECT_EQ(store.OpenCount(), 0);
    EXPECT_EQ(store.closed, 0);
    {
        TZivStoreOpener opener(store);
        EXPECT_EQ(store.opened, 1);
        EXPECT_EQ(store.OpenCount(), 1);
    }
    EXPECT_EQ(store.closed, 1);
    EXPECT_EQ(store.OpenCount(), 0);
}

TEST(AbstractStore, OpenerClosesAlsoWhenAnExceptionPasses) {
    MapStore store;
    try {
        // The opener is destroyed while the exception unwinds the block, before the handler runs.
        TZivStoreOpener opener(store);
        throw fw::Exception("failed half-way");
    } catch (const fw::Exception&) {
    }
    EXPECT_EQ(store.opened, 1);
    EXPECT_EQ(store.closed, 1);
    EXPECT_EQ(store.OpenCount(), 0);
}

// A store that writes its values when it closes, and cannot: its close raises.
class FailingCloseStore : public MapStore {
protected:
    void DoClose() override {
        // Counts the attempt before throwing, so closed also includes closes that failed.
        MapStore::DoClose();
        throw fw::Exception("cannot write the settings file");
    }
};

TEST(AbstractStore, AFailedCloseReachesTheOpenersCallerUnlessAnotherExceptionIsOnItsWay) {
    FailingCloseStore store;
    // Without this flag the test would pass when nothing is thrown, because the check in the
    // handler would simply not run.
    bool raised = false;
    try {
        TZivStoreOpener opener(store);
        store.WriteString("Grid", "Width", "80");
    } catch (const fw::Exception& error) {
        raised = true;
        EXPECT_EQ(error.Message(), "cannot write the settings file");
    }
    EXPECT_TRUE(raised) << "a close that could not write is not lost";
    EXPECT_EQ(store.closed, 1);
    // The count returns to 0 although DoClose threw; otherwise the next opener would count as an
    // inner one and not open the medium.
    EXPECT_EQ(store.OpenCount(), 0);

    try {
        // Here the close fails during unwinding. A second exception leaving the destructor would
        // end the program through std::terminate, so the opener has to hold it back. The close is
        // still attempted, which brings closed to 2.
        TZivStoreOpener opener(store);
        throw fw::Exception("failed half-way");
    } catch (const fw::Exception& error) {
        EXPECT_EQ(error.Message(), "failed half-way") << "the first failure is the one reported";
    }
    EXPECT_EQ(store.closed, 2);
    EXPECT_EQ(store.OpenCount(), 0);
}

struct BooleanCase {
    const char* name;
    std::optional<std::string> stored;
    bool defaultValue;
    bool expected;
};

TEST(AbstractStore, BooleansReadTrueOnlyForTextBeginningWithOne) {
    // The first character decides, so "10" is true and "true" is false. Wherever a text is stored,
    // the default is the opposite of the expected result, so a fallback to the default cannot
    // pass.
    const BooleanCase cases[] = {
        {"zero", "0", true, false},
        {"one", "1", false, true},
        {"empty", "", true, false},
        {"yes", "yes", true, false},
        {"ten", "10", false, true},
        {"word true", "true", true, false},
        {"absent, default true", {}, true, true},
        {"absent, default false", {}, false, false},
    };
    for (const BooleanCase& c : cases) {
        // A new store for each case keeps the absent cases free of an earlier case's value.
        MapStore store;
        if (c.stored) {
            store.WriteString("S", "B", *c.stored);
        }
        EXPECT_EQ(store.ReadBoolean("S", "B", c.defaultValue), c.expected) << c.name;
    }
}

struct IntegerCase {
    const char* name;
    std::optional<std::string> stored;
    int32_t expected;
};

TEST(AbstractStore, IntegersThatAreNoNumberReadAsTheDefault) {
    // The default 99 is the number of no text in the table, so it always means that the text was
    // refused. The smallest value is written as a subtraction because 2147483648 does not fit a
    // 32-bit int literal.
    const IntegerCase cases[] = {
        {"plain", "42", 42},
        {"negative", "-7", -7},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", -2147483647 - 1},
        {"beyond 32 bits", "2147483648", 99},
        {"letters", "abc", 99},
        {"digits then letters", "12ab", 99},
        {"empty", "", 99},
        {"blank before", " 5", 99},
        {"sign alone", "-", 99},
        {"plus sign", "+5", 5},
        {"two signs", "+-5", 99},
        {"absent", {}, 99},
    };
    for (const IntegerCase& c : cases) {
        MapStore store;
        if (c.stored) {
            store.WriteString("S", "I", *c.stored);
        }
        EXPECT_EQ(store.ReadInteger("S", "I", 99), c.expected) << c.name;
    }
}

TEST(AbstractStore, WritesIntegersAndBooleansAsText) {
    MapStore store;
    store.WriteInteger("S", "I", -12);
    store.WriteBoolean("S", "T", true);
    store.WriteBoolean("S", "F", false);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ((store.values[{"S", "I"}]), "-12");
    EXPECT_EQ((store.values[{"S", "T"}]), "1");
    EXPECT_EQ((store.values[{"S", "F"}]), "0");
    EXPECT_EQ(store.ReadInteger("S", "I", 0), -12);
}

TEST(AbstractStore, ThePrimitivesAStoreDoesNotSupplyRaiseTheAbstractError) {
    BareStore store;
    EXPECT_THROW(store.Open(), fw::EAbstractError);
    // The failed Open was not counted, and a Close at count 0 still goes to the medium, so this
    // raises too. EraseSection is the exception: a store may leave it out.
    EXPECT_THROW(store.Close(), fw::EAbstractError);
    EXPECT_THROW(store.ReadString("S", "I", ""), fw::EAbstractError);
    EXPECT_THROW(store.WriteString("S", "I", ""), fw::EAbstractError);
    EXPECT_NO_THROW(store.EraseSection("S"));
}

} // namespace
} // namespace kx::widgets
