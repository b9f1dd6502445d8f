// The accelerator test of captions in the program's code page: capitals of accented letters, and marks
// found without regard to case in captions of any language.
#include "framework/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Checks the text helpers for keyboard accelerators against tables of single-byte characters and
// captions: UpperCaseOf gives a character's capital, IsAccel compares a key with a caption's
// marked letter, and WithoutAccelMarks gives the caption as shown. The tests share no state, and
// each names the failing case in its message.
TEST(AccelTest, CapitalsFollowTheCodePage) {
    struct Case {
        const char* name;
        char small;
        char capital;
    };
    // The distance to the capital varies: 0x20 from E9 to C9, 0x10 from 9A to 8A, 0x60 from FF to
    // 9F. Subtracting one constant would fail here.
    const std::vector<Case> cases{
        {"plain letter", 'q', 'Q'},           {"e acute", '\xE9', '\xC9'}, {"thorn", '\xFE', '\xDE'},
        {"s with caron", '\x9A', '\x8A'},     {"oe", '\x9C', '\x8C'},      {"z with caron", '\x9E', '\x8E'},
        {"y with diaeresis", '\xFF', '\x9F'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpperCaseOf(c.small), c.capital) << c.name;
        EXPECT_EQ(UpperCaseOf(c.capital), c.capital) << c.name;
    }
    // No capital: the sharp s, the division sign, digits, marks.
    for (const char same : {'\xDF', '\xF7', '7', '&', '\xA9', '\0'}) {
        // Going through unsigned char prints DF as 223 even where char is signed.
        EXPECT_EQ(UpperCaseOf(same), same) << static_cast<int>(static_cast<unsigned char>(same));
    }
}

TEST(AccelTest, CaptionsInOtherLanguagesMarkTheirAccelerators) {
    struct Case {
        const char* name;
        char key;
        std::string text;
        bool accel;
    };
    // In "&&x &\xD6l" the doubled mark is passed over, so the marked letter is D6, which key F6
    // matches by its capital. Literals are split where the next letter is a hex digit.
    const std::vector<Case> cases{
        {"accented mark, small key", '\xE9',
         "&\xC9"
         "chelle",
         true},
        {"accented mark, capital key", '\xC9', "\xE9&\xE9l\xE8ve", true},
        {"accent differs from the plain letter", 'e',
         "&\xC9"
         "chelle",
         false},
        {"only the first mark counts", 'b', "&a &b", false},
        {"a doubled mark before an accented one", '\xF6', "&&x &\xD6l", true},
        {"sharp s matches only itself", 's',
         "Stra&\xDF"
         "e",
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsAccel(c.key, c.text), c.accel) << c.name;
    }
}

TEST(AccelTest, CaptionsReadWithoutTheirMarks) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // "&&&x" reads as a pair giving one "&", then a mark that is dropped before the x.
    const std::vector<Case> cases{
        {"&Display", "Display"}, {"Save && exit", "Save & exit"}, {"Ends in &", "Ends in "}, {"&&&x", "&x"}, {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutAccelMarks(c.text), c.shown) << c.text;
    }
}

} // namespace
} // namespace kx::fw
