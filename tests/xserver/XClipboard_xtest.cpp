// The clipboard against other X programs: xclip reads what the program copied as UTF-8, and the program
// reads what xclip offers in its own code page. The program serves its copy from its event loop, so it
// handles events while xclip runs.
#include "framework/Clipboard.h"
#include "tests/xserver/XTest.h"

#include <chrono>
#include <string>

namespace kx::test {
namespace {

using namespace std::chrono_literals;

class XClipboardTest : public XTest {};

TEST_F(XClipboardTest, CopyIsReadByXclipAsUtf8) {
    fw::SetClipboardText("25 \xB0"
                         "C \xE9");
    const ChildResult read = RunWhileHandlingEvents("xclip", {"-o", "-selection", "clipboard"}, "", 5s);
    ASSERT_FALSE(read.timedOut) << "xclip did not finish";
    EXPECT_EQ(read.exitCode, 0) << read.errors;
    EXPECT_EQ(read.output, "25 \xC2\xB0"
                           "C \xC3\xA9");
}

TEST_F(XClipboardTest, TextFromXclipArrivesInTheCodePage) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string expected;
    };
    const Case cases[] = {
        {"accents and degree sign", "R\xC3\xA9sum\xC3\xA9 5\xC2\xB0", "R\xE9sum\xE9 5\xB0"},
        {"euro sign and a letter outside the code page", "\xE2\x82\xAC 3 \xD0\x96", "\x80 3 ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundChild xclip("xclip", {"-i", "-quiet", "-selection", "clipboard"}, c.utf8);
        ASSERT_TRUE(xclip.Started());
        EXPECT_TRUE(HandleEventsUntil([&] { return fw::GetClipboardText() == c.expected; }, 5s))
            << "read \"" << fw::GetClipboardText() << "\"";
        EXPECT_TRUE(fw::ClipboardHasText());
    }
}

} // namespace
} // namespace kx::test
