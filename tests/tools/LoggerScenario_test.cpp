/*
 * Checks the scenario reader and writer on text alone, with no logger running. One test reads a
 * sample, compares the parsed fields, then writes the scenario out and reads it back; the other
 * feeds in faulty texts and expects the exact message with its line number. Both use the echo
 * family, whose own key is the name, so shared keys and family rules pass through the same reader.
 */
#include "tests/tools/EchoLogger.h"

#include <gtest/gtest.h>

#include <string>

namespace kx::tools::echo {
namespace {

// The two lines for area 1 add up to 41 42 43 instead of counting as a repeated key. The doubled
// backslash puts the four characters \x01 into the scenario text, which the reader turns into one
// byte.
const char kGood[] = "# every shared key, and the family's own\n"
                     "\n"
                     "name \"Echo\\x01\"\n"
                     "clock 2024-03-05T10:07:09\n"
                     "start-rate 19200\n"
                     "reply-delay 20\n"
                     "area 1 41 42\n"
                     "area 1 43\n"
                     "reply 45 01 02\n"
                     "fault 45 2 short 3\n"
                     "fault * 3+ late 200\n"
                     "fault 54 refuse 7\n"
                     "fault 43 * hang-up-after 4\n"
                     "fault 45 late\n";

TEST(LoggerScenario, ReadsTheSharedKeysAndWritesThemBack) {
    std::string error;
    const std::optional<EchoScenario> read = ReadEchoScenario(kGood, error);
    ASSERT_TRUE(read) << error;
    const EchoScenario& s = *read;
    EXPECT_EQ(s.name, (Bytes{'E', 'c', 'h', 'o', 0x01}));
    ASSERT_TRUE(s.clock);
    EXPECT_EQ(CalendarSeconds(*s.clock), CalendarSeconds({2024, 3, 5, 10, 7, 9}));
    EXPECT_EQ(s.startRate, 19200u);
    EXPECT_EQ(s.replyDelayMs, 20u);
    EXPECT_EQ(s.rawAreas.at(1), (Bytes{0x41, 0x42, 0x43}));
    EXPECT_EQ(s.rawReplies.at(0x45), (Bytes{0x01, 0x02}));
    // Stops the test on a wrong count, since the loop below indexes the parsed rules by the
    // table's positions.
    ASSERT_EQ(s.faults.size(), 5u);
    // Rules keep the order of their lines. An occurrence left out means the same as *: from 1
    // onward, so "54 refuse 7" comes back as "54 * refuse 7". A plain 2 hits the second request
    // alone, 3+ the third and later ones, and a command of * is held as no command.
    const struct {
        std::optional<uint8_t> command;
        uint32_t from;
        bool onward;
        std::string text;
    } faults[] = {
        {0x45, 2, false, "45 2 short 3"}, {std::nullopt, 3, true, "* 3+ late 200"},
        {0x54, 1, true, "54 * refuse 7"}, {0x43, 1, true, "43 * hang-up-after 4"},
        {0x45, 1, true, "45 * late"},
    };
    for (size_t i = 0; i < std::size(faults); ++i) {
        SCOPED_TRACE(faults[i].text);
        EXPECT_EQ(s.faults[i].command, faults[i].command);
        EXPECT_EQ(s.faults[i].from, faults[i].from);
        EXPECT_EQ(s.faults[i].onward, faults[i].onward);
        EXPECT_EQ(ReplyFaultRuleText(s.faults[i]), faults[i].text);
    }

    // What the writer gives reads back to the same text.
    std::string written = "name " + ScenarioQuoted(s.name) + "\n";
    AppendScenarioBasics(written, s);
    const std::optional<EchoScenario> again = ReadEchoScenario(written, error);
    ASSERT_TRUE(again) << error << "\n" << written;
    std::string rewritten = "name " + ScenarioQuoted(again->name) + "\n";
    AppendScenarioBasics(rewritten, *again);
    // Text is compared with text, so a value the writer changes or the reader loses shows up
    // without a field-by-field comparison. The first text may differ from the sample, as the
    // writer has its own form for the rules.
    EXPECT_EQ(rewritten, written);
}

TEST(LoggerScenario, ABadLineIsNamedWithWhatIsWrong) {
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"unknown key, after a comment and a blank line", "# c\n\ncolour red\n", "line 3: unknown key 'colour'"},
        {"a shared key twice", "clock 2024-01-01T00:00:00\nclock 2024-01-01T00:00:00\n",
         "line 2: a second 'clock' line"},
        {"a family key twice", "name \"A\"\nname \"B\"\n", "line 2: a second 'name' line"},
        {"the family's own check", "name \"Too long a name\"\n", "line 1: a name is longer than 8 bytes"},
        {"no such day", "clock 2024-02-30T00:00:00\n", "line 1: bad clock '2024-02-30T00:00:00' (YYYY-MM-DDTHH:MM:SS)"},
        {"a rate no line has", "start-rate 14400\n", "line 1: start rate 14400 is not one of 1200 to 115200"},
        {"a number too large", "reply-delay 600001\n", "line 1: reply delay 600001 is above 600000"},
        {"something left over", "reply-delay 20 ms\n", "line 1: unexpected 'ms'"},
        {"a quoted text for a number", "start-rate \"9600\"\n", "line 1: a quoted text where start rate belongs"},
        {"no closing quote", "name \"Echo\n", "line 1: a text without its closing quote"},
        {"an unknown escape", "name \"\\q\"\n", "line 1: unknown escape \\q"},
        {"an area the family has not", "area 2 00\n", "line 1: area 2 is above 1"},
        {"area 0", "area 0 00\n", "line 1: the only area is 1"},
        {"tags the family does not take", "tag 5 00 01\n", "line 1: unknown key 'tag'"},
        {"a bad hex byte", "reply 45 0G\n", "line 1: bad reply byte '0G' (two hex digits)"},
        {"a fault for a bad command", "fault 4 silence\n",
         "line 1: bad command '4' (two hex digits, or * for every command)"},
        {"occurrence 0", "fault 45 0 silence\n", "line 1: bad occurrence '0' (N, N+ or *, counted from 1)"},
        {"an unknown fault", "fault 45 melt\n", "line 1: unknown fault 'melt'"},
        {"a fault without its argument", "fault 45 2 short\n", "line 1: missing byte count"},
        {"noise without bytes", "fault 45 noise\n", "line 1: missing noise bytes"},
        {"a refusal where the reply is not one byte", "fault 45 refuse\n",
         "line 1: only a command with a one-byte reply can be refused"},
        {"a refusal byte that accepts", "fault 54 refuse 0\n", "line 1: a refusal byte is not 0 (0 accepts)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case, so a message left from the one before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(ReadEchoScenario(c.text, error));
        EXPECT_EQ(error, c.error);
    }

    // Every cut of a good scenario is read or refused with a line number; none crashes.
    const std::string good = kGood;
    // The bound includes the full length, so the cuts run from the empty text to the whole sample.
    // A cut may still leave a good line, as "reply-delay 2" from "reply-delay 20", so success is
    // accepted as well as refusal.
    for (size_t cut = 0; cut <= good.size(); ++cut) {
        std::string error;
        if (!ReadEchoScenario(good.substr(0, cut), error)) {
            // Searching backwards from position 0 can match only at the very start, so this
            // demands that the message begins with "line ".
            EXPECT_EQ(error.rfind("line ", 0), 0u) << cut << ": " << error;
        }
    }
}

} // namespace
} // namespace kx::tools::echo
