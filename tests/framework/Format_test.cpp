// Pattern formatting with mixed arguments, and the code-page conversions of the program's text.
#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// Checks Format against exact strings and the code-page conversions against exact bytes, so a
// change in rounding, padding or replacement shows up. Arguments are typed, which lets Format
// refuse a mismatch with EConvertError.
TEST(FormatTest, PatternsTakeTheirArgumentsInOrder) {
    int x = 0;
    const void* pointer = &x;
    char expectedPointer[32];
    std::snprintf(expectedPointer, sizeof expectedPointer, "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
    EXPECT_EQ(Format("ccUser%d", {7}), "ccUser7");
    EXPECT_EQ(Format("between (%d) and (%d)", {-2147483647 - 1, 2147483647}), "between (-2147483648) and (2147483647)");
    // Hexadecimal comes out in capitals, and -1 read as unsigned wraps to 4294967295.
    EXPECT_EQ(Format("%3.3d|%5d|%-5d|%x|%u", {7, 42, 42, 255, -1}), "007|   42|42   |FF|4294967295");
    EXPECT_EQ(Format("'%s' %s%%", {"MM/dd/yyyy", std::string("done")}), "'MM/dd/yyyy' done%");
    EXPECT_EQ(Format("%-6s|%6s|%.2s", {"ab", "ab", "abcdef"}), "ab    |    ab|ab");
    // The star takes its precision, 2, from the arguments before the value. 2.25 lies exactly
    // halfway and rounds to the even digit, 2.2.
    EXPECT_EQ(Format("%.*f %.1f %e", {2, 3.14159, 2.25, 1500.0}), "3.14 2.2 1.500000e+03");
    EXPECT_EQ(Format("%p", {pointer}), expectedPointer);
    EXPECT_EQ(Format("no arguments", {}), "no arguments");
}

TEST(FormatTest, PatternsThatDoNotFitTheirArgumentsAreRefused) {
    // Covers wrong types, an unknown letter, a lone percent sign and too few arguments; the last
    // pattern needs a whole number for its star.
    for (const auto& [pattern, argument] : std::vector<std::pair<std::string, FormatArg>>{{"%d", FormatArg("text")},
                                                                                          {"%s", FormatArg(5)},
                                                                                          {"%p", FormatArg(5)},
                                                                                          {"%q", FormatArg(5)},
                                                                                          {"%", FormatArg(5)},
                                                                                          {"%d %d", FormatArg(5)},
                                                                                          {"%.*f", FormatArg(2.0)}}) {
        EXPECT_THROW(Format(pattern, {argument}), EConvertError) << pattern;
    }
}

TEST(TextTest, TheCodePageRoundTripsThroughUnicode) {
    std::string all;
    // Starts at 1, so the zero byte is not covered.
    for (int c = 1; c < 256; ++c) {
        all += static_cast<char>(c);
    }
    EXPECT_EQ(TextFromUtf8(TextToUtf8(all)), all);
    EXPECT_EQ(TextFromUtf16(TextToUtf16(all)), all);
    EXPECT_EQ(TextToUtf8("\x80 caf\xe9"), "\xe2\x82\xac caf\xc3\xa9");
    // Each character outside the code page becomes one question mark, however many bytes it had.
    EXPECT_EQ(TextFromUtf8("\xe2\x82\xac \xd0\x96 \xf0\x9f\x98\x80"), "\x80 ? ?");
    // Broken UTF-8 becomes question marks, never a crash.
    EXPECT_EQ(TextFromUtf8("a\xc3"), "a?");
    EXPECT_EQ(TextFromUtf8("\xff\xfe"), "??");
    // The broken lead byte must not swallow the valid bracket after it.
    EXPECT_EQ(TextFromUtf8("\xe2\x28\xa1"), "?(?");
    // A surrogate pair counts as one character, and a lone half is replaced too.
    EXPECT_EQ(TextFromUtf16(u"\xD83D\xDE00x\xD800"), "?x?");
}

} // namespace
} // namespace kx::fw
