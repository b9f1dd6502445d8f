// Colour pairs: their defaults, the UseDefault rules, change events and assignment.
#include "app/widgets/base/ZivColors.h"
#include "framework/Exception.h"
#include "framework/Font.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// An entry field's error colours: black text on red.
class ColorsTest : public ::testing::Test {
protected:
    ColorsTest() {
        pair.SetOnColorChange([this](fw::Object* sender) { senders.push_back(sender); });
    }

    TZivColors pair{fw::clBlack, fw::clRed};
    std::vector<fw::Object*> senders;
};

TEST_F(ColorsTest, ANewPairShowsItsDefaultsTextFirst) {
    EXPECT_EQ(pair.BackColor(), fw::clRed);
    EXPECT_EQ(pair.TextColor(), fw::clBlack);
    EXPECT_TRUE(pair.UseDefault());

    const TZivColors highlight(fw::clHighlightText, fw::clHighlight);
    EXPECT_EQ(highlight.BackColor(), fw::clHighlight);
    EXPECT_EQ(highlight.TextColor(), fw::clHighlightText);
}

// The same rules hold for either colour of the pair.
struct ColorCase {
    const char* name;
    void (TZivColors::*set)(fw::Color);
    fw::Color (TZivColors::*get)() const;
    fw::Color defaultColor;
    fw::Color otherColor;
};

void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class ColorsRuleTest : public ColorsTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(ColorsRuleTest, SettingAColourFollowsTheUseDefaultRules) {
    const ColorCase& c = GetParam();
    // Its present value: nothing happens.
    (pair.*c.set)(c.defaultColor);
    EXPECT_TRUE(senders.empty());
    EXPECT_TRUE(pair.UseDefault());

    // Another colour: stored, UseDefault cleared, one event with the pair as sender.
    (pair.*c.set)(fw::clBlue);
    EXPECT_EQ((pair.*c.get)(), fw::clBlue);
    EXPECT_FALSE(pair.UseDefault());
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &pair);

    // Back to the default: one event, UseDefault stays cleared.
    (pair.*c.set)(c.defaultColor);
    EXPECT_EQ((pair.*c.get)(), c.defaultColor);
    EXPECT_FALSE(pair.UseDefault());
    EXPECT_EQ(senders.size(), 2u);

    // UseDefault true puts both defaults back with one event.
    (pair.*c.set)(fw::clGreen);
    senders.clear();
    pair.SetUseDefault(true);
    EXPECT_TRUE(pair.UseDefault());
    EXPECT_EQ(pair.BackColor(), fw::clRed);
    EXPECT_EQ(pair.TextColor(), fw::clBlack);
    EXPECT_EQ(senders.size(), 1u);

    // Clearing it changes nothing else.
    senders.clear();
    pair.SetUseDefault(false);
    EXPECT_FALSE(pair.UseDefault());
    EXPECT_EQ((pair.*c.get)(), c.defaultColor);
    EXPECT_TRUE(senders.empty());

    // Without a handler a change is simply stored.
    pair.SetOnColorChange({});
    (pair.*c.set)(c.otherColor);
    EXPECT_EQ((pair.*c.get)(), c.otherColor);
}

INSTANTIATE_TEST_SUITE_P(Colors, ColorsRuleTest,
                         ::testing::Values(ColorCase{"BackColor", &TZivColors::SetBackColor, &TZivColors::BackColor,
                                                     fw::clRed, fw::clYellow},
                                           ColorCase{"TextColor", &TZivColors::SetTextColor, &TZivColors::TextColor,
                                                     fw::clBlack, fw::clWhite}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColorsTest, SettingUseDefaultWhileShowingTheDefaultsStillRaisesOneEvent) {
    pair.SetUseDefault(true);
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(ColorsTest, AssignCopiesBothColoursThroughTheSetters) {
    TZivColors source(fw::clWhite, fw::clNavy);
    pair.Assign(source);
    EXPECT_EQ(pair.BackColor(), fw::clNavy);
    EXPECT_EQ(pair.TextColor(), fw::clWhite);
    EXPECT_FALSE(pair.UseDefault());
    EXPECT_EQ(senders.size(), 2u);

    // Only what differs raises an event.
    source.SetTextColor(fw::clYellow);
    senders.clear();
    pair.Assign(source);
    EXPECT_EQ(pair.TextColor(), fw::clYellow);
    EXPECT_EQ(senders.size(), 1u);
    senders.clear();
    pair.Assign(source);
    EXPECT_TRUE(senders.empty());

    // Copying a pair that shows this pair's defaults keeps UseDefault as it is.
    TZivColors fresh(fw::clBlack, fw::clRed);
    TZivColors same(fw::clBlack, fw::clRed);
    fresh.Assign(same);
    EXPECT_TRUE(fresh.UseDefault());
}

TEST_F(ColorsTest, AssignFromAnotherClassIsRefusedAndChangesNothing) {
    fw::Font font;
    EXPECT_THROW(pair.Assign(font), fw::EConvertError);
    EXPECT_EQ(pair.BackColor(), fw::clRed);
    EXPECT_EQ(pair.TextColor(), fw::clBlack);
    EXPECT_TRUE(pair.UseDefault());
    EXPECT_TRUE(senders.empty());
}

} // namespace
} // namespace kx::widgets
