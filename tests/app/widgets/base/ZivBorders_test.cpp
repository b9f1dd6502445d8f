// Border lines and the set of four: defaults, change events from each setter, the refused widths and
// assignment between borders, between sets, and from objects of another class.
#include "app/widgets/base/ZivBorders.h"
#include "framework/Exception.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Drives TZivBorder and TZivBorders through their setters, getters, Assign and OnChange alone. The
// fixture stores the sender of each change in one vector, so a test can check how many events came
// and from which object. Where setup itself raises events, the vector is cleared before the step
// being measured. The tests of the set do without the fixture: one handler per border adds a name
// to a shared list, which shows the order of assignment.
class BorderTest : public ::testing::Test {
protected:
    BorderTest() {
        // googletest builds a new fixture for each test, so the list starts empty and the border
        // starts with its defaults.
        border.OnChange = [this](fw::Object* sender) { senders.push_back(sender); };
    }

    TZivBorder border;
    std::vector<fw::Object*> senders;
};

TEST_F(BorderTest, ANewBorderIsADisabledSolidBlackLineTwoPixelsWide) {
    EXPECT_EQ(border.BorderStyle(), TZivBorderStyle::bpsSolid);
    EXPECT_FALSE(border.Enabled());
    EXPECT_EQ(border.PenColor(), fw::clBlack);
    EXPECT_EQ(border.PenStyle(), fw::PenStyle::psSolid);
    EXPECT_EQ(border.PenWidth(), 2);
}

// Each setter: the present value changes nothing; another is stored and raises one change.
struct SetterCase {
    // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture. It must set the
    // default, as the test runs it on a new border and expects no event.
    void (*setSame)(TZivBorder&);
    void (*setOther)(TZivBorder&);
    bool (*holdsOther)(const TZivBorder&);
};

// googletest finds this by argument lookup and prints the name in messages instead of the raw
// bytes of the struct.
void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name;
}

class BorderSetterTest : public BorderTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(BorderSetterTest, AChangedValueIsStoredAndRaisesOneChange) {
    const SetterCase& c = GetParam();
    c.setSame(border);
    EXPECT_TRUE(senders.empty());
    // Proves that the other value differs from the default; otherwise the check after setOther
    // would pass even if nothing were stored.
    EXPECT_FALSE(c.holdsOther(border));

    c.setOther(border);
    EXPECT_TRUE(c.holdsOther(border));
    // Stops the test here on a wrong count, as the next line indexes the vector.
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &border);

    // Set again to what it holds now: nothing more.
    c.setOther(border);
    EXPECT_EQ(senders.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, BorderSetterTest,
    ::testing::Values(SetterCase{"Enabled", [](TZivBorder& b) { b.SetEnabled(false); },
                                 [](TZivBorder& b) { b.SetEnabled(true); },
                                 [](const TZivBorder& b) { return b.Enabled(); }},
                      SetterCase{"PenColor", [](TZivBorder& b) { b.SetPenColor(fw::clBlack); },
                                 [](TZivBorder& b) { b.SetPenColor(fw::clRed); },
                                 [](const TZivBorder& b) { return b.PenColor() == fw::clRed; }},
                      SetterCase{"PenStyle", [](TZivBorder& b) { b.SetPenStyle(fw::PenStyle::psSolid); },
                                 [](TZivBorder& b) { b.SetPenStyle(fw::PenStyle::psClear); },
                                 [](const TZivBorder& b) { return b.PenStyle() == fw::PenStyle::psClear; }},
                      SetterCase{"PenWidth", [](TZivBorder& b) { b.SetPenWidth(2); },
                                 [](TZivBorder& b) { b.SetPenWidth(3); },
                                 [](const TZivBorder& b) { return b.PenWidth() == 3; }}),
    [](const ::testing::TestParamInfo<SetterCase>& info) { return std::string(info.param.name); });

TEST_F(BorderTest, AWidthOfZeroOrBelowIsRefusedWithoutAChange) {
    // 5 is neither the default 2 nor the smallest width 1, so a refused value that reset or
    // clamped the width would show.
    border.SetPenWidth(5);
    senders.clear();
    // The last value is the smallest int32_t, written as a subtraction because 2147483648 doesn't
    // fit in a 32-bit int before the minus is applied.
    for (const int32_t refused : {0, -1, -2147483647 - 1}) {
        border.SetPenWidth(refused);
        EXPECT_EQ(border.PenWidth(), 5) << refused;
    }
    EXPECT_TRUE(senders.empty());
    // The smallest width that is accepted.
    border.SetPenWidth(1);
    EXPECT_EQ(border.PenWidth(), 1);
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(BorderTest, AssigningABorderCopiesItsSwitchAndPenThroughTheSetters) {
    TZivBorder source;
    // All four values differ from the defaults of the target, which is what makes the count of 4
    // events below exact.
    source.SetEnabled(true);
    source.SetPenColor(fw::clBlue);
    source.SetPenStyle(fw::PenStyle::psClear);
    source.SetPenWidth(4);

    border.Assign(source);
    EXPECT_TRUE(border.Enabled());
    EXPECT_EQ(border.PenColor(), fw::clBlue);
    EXPECT_EQ(border.PenStyle(), fw::PenStyle::psClear);
    EXPECT_EQ(border.PenWidth(), 4);
    EXPECT_EQ(border.BorderStyle(), TZivBorderStyle::bpsSolid);
    // One change per value that differed.
    EXPECT_EQ(senders.size(), 4u);

    // Assigning an equal border changes nothing.
    senders.clear();
    border.Assign(source);
    EXPECT_TRUE(senders.empty());
}

TEST_F(BorderTest, AssigningFromAnotherClassIsRefusedAndChangesNothing) {
    border.SetPenWidth(3);
    senders.clear();
    const fw::Pen pen;
    EXPECT_THROW(border.Assign(pen), fw::EConvertError);
    const TZivBorders borders;
    // A set is refused too, although it holds borders.
    EXPECT_THROW(border.Assign(borders), fw::EConvertError);
    EXPECT_EQ(border.PenWidth(), 3);
    EXPECT_FALSE(border.Enabled());
    EXPECT_TRUE(senders.empty());
}

TEST(BordersTest, FourDisabledBordersAreMadeWithTheSet) {
    const TZivBorders borders;
    for (const TZivBorder* b :
         {&borders.BottomBorder(), &borders.LeftBorder(), &borders.RightBorder(), &borders.TopBorder()}) {
        EXPECT_FALSE(b->Enabled());
        EXPECT_EQ(b->PenWidth(), 2);
    }
    // The loop above would also pass if two getters returned the same border.
    EXPECT_NE(&borders.LeftBorder(), &borders.RightBorder());
}

TEST(BordersTest, AssigningASetAssignsEachBorderFromItsCounterpartBottomFirst) {
    TZivBorders source;
    // Each source border differs from a new one in exactly one value, so each target border raises
    // one event and the list holds four names, not more.
    source.BottomBorder().SetPenWidth(1);
    source.LeftBorder().SetEnabled(true);
    source.RightBorder().SetPenColor(fw::clRed);
    source.TopBorder().SetPenWidth(6);

    TZivBorders target;
    std::vector<std::string> changed;
    target.BottomBorder().OnChange = [&](fw::Object*) { changed.push_back("bottom"); };
    target.LeftBorder().OnChange = [&](fw::Object*) { changed.push_back("left"); };
    target.RightBorder().OnChange = [&](fw::Object*) { changed.push_back("right"); };
    target.TopBorder().OnChange = [&](fw::Object*) { changed.push_back("top"); };

    target.Assign(source);
    EXPECT_EQ(changed, (std::vector<std::string>{"bottom", "left", "right", "top"}));
    EXPECT_EQ(target.BottomBorder().PenWidth(), 1);
    EXPECT_TRUE(target.LeftBorder().Enabled());
    // The right border differs in colour only; if it were enabled, it would have been given the
    // values of the left one.
    EXPECT_FALSE(target.RightBorder().Enabled());
    EXPECT_EQ(target.RightBorder().PenColor(), fw::clRed);
    EXPECT_EQ(target.TopBorder().PenWidth(), 6);

    // A single border is not a set.
    changed.clear();
    const TZivBorder single;
    EXPECT_THROW(target.Assign(single), fw::EConvertError);
    EXPECT_TRUE(changed.empty());
    // Still enabled from the earlier assignment, so the refused one didn't reset the set before
    // throwing.
    EXPECT_TRUE(target.LeftBorder().Enabled());
}

} // namespace
} // namespace kx::widgets
