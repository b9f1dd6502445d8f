// The clipboard as 8-bit text over Qt's clipboard: what the program puts there reads back the same, and
// Unicode text from others arrives in code page 1252, a character the code page lacks as one "?".
#include "framework/Clipboard.h"
#include "framework/qt/QtApplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>
#include <string>

namespace kx::fw {
namespace {

// The tests reach one shared clipboard by two routes, the framework's functions and Qt's own
// object. Writing by one and reading by the other checks each direction of the conversion, since a
// round trip alone would pass if two errors cancelled out. Contents outlast a test, so each test
// writes before it reads.
QClipboard& QtClipboard() {
    qt::EnsureApplication();
    return *QGuiApplication::clipboard();
}

struct RoundTripCase {
    const char* name;
    std::string text;
};

TEST(ClipboardTest, TextOfTheCodePageReadsBackUnchanged) {
    const RoundTripCase cases[] = {
        {"plain ASCII", "Setpoint 25"},
        {"degree sign", "25 \xB0"
                        "C"},
        {"e acute", "caf\xE9"},
        {"euro sign of the high range", "\x80 12,50"},
        {"line breaks kept", "one\r\ntwo\r\n"},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetClipboardText(c.text);
        EXPECT_TRUE(ClipboardHasText());
        EXPECT_EQ(GetClipboardText(), c.text);
    }
}

TEST(ClipboardTest, OthersSeeUnicodeText) {
    // The literal is split because C is a hex digit: joined, \xB0C would be one escape. Byte 80
    // must arrive as U+20AC, not U+0080.
    SetClipboardText("25 \xB0"
                     "C \xE9 \x80");
    EXPECT_EQ(QtClipboard().text(), QString::fromUtf8("25 °C é €"));
}

TEST(ClipboardTest, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach) {
    struct Case {
        const char* name;
        const char* utf8;
        std::string expected;
    };
    // The emoji is four UTF-8 bytes and two UTF-16 units, yet gives one "?". In the last row C3 A9
    // becomes E9 and E2 82 AC becomes 80.
    const Case cases[] = {
        {"Cyrillic letter (two UTF-8 bytes)", "a\xD0\x96z", "a?z"},
        {"emoji (a UTF-16 surrogate pair)", "x\xF0\x9F\x98\x80y", "x?y"},
        {"mixed with code-page letters", "\xC3\xA9\xD0\x96\xE2\x82\xAC", "\xE9?\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QtClipboard().setText(QString::fromUtf8(c.utf8));
        EXPECT_TRUE(ClipboardHasText());
        EXPECT_EQ(GetClipboardText(), c.expected);
    }
}

TEST(ClipboardTest, EmptyOrNonTextClipboardHoldsNoText) {
    QtClipboard().setText(QString());
    EXPECT_FALSE(ClipboardHasText());
    EXPECT_EQ(GetClipboardText(), "");

    // An image leaves the clipboard filled but without text, so the answer must depend on the
    // format held.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QtClipboard().setImage(image);
    EXPECT_FALSE(ClipboardHasText());
    EXPECT_EQ(GetClipboardText(), "");

    QtClipboard().clear();
    EXPECT_FALSE(ClipboardHasText());
    EXPECT_EQ(GetClipboardText(), "");
}

} // namespace
} // namespace kx::fw
