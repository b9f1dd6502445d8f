// Built-in resources: raw data, bitmaps and cursors by name; application services that tests redirect.
#include "framework/Application.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Resources.h"
#include "framework/SystemMetrics.h"
#include "platform/Clock.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace kx::fw {
namespace {

// Registers byte blocks under a type and a name and looks them up again, first raw, then decoded
// into bitmaps and cursors. The Application tests swap shared hooks, namely the message box
// handler, the beep handler and the clock, and put the earlier handlers back so that later tests
// see the usual behaviour. The last test pins constants of the colour scheme, the metrics and the
// font substitutes.
TEST(ResourcesTest, NamedResourcesAreFoundWithoutRegardToCase) {
    static const uint8_t data[] = {1, 2, 3};
    RegisterResource(ResourceType::RCData, "Some_Table", data, sizeof data);
    EXPECT_EQ(FindResource(ResourceType::RCData, "SOME_TABLE").size(), 3u);
    // The type is part of the key, so a name registered as raw data is not found as a bitmap.
    EXPECT_TRUE(FindResource(ResourceType::Bitmap, "SOME_TABLE").empty());
    EXPECT_TRUE(FindResource(ResourceType::RCData, "OTHER").empty());
}

TEST(ResourcesTest, BitmapAndCursorResourcesAreDecodedAndBadDataIsRefused) {
    Bitmap picture(3, 2);
    // The one red pixel sits in the last column of the last row, so a picture read with swapped
    // axes or cut short would not pass.
    picture.GetCanvas().SetPixel(2, 1, clRed);
    // Registration is given a bare pointer and a size; static storage keeps the bytes in place
    // after the test ends.
    static const std::vector<uint8_t> png = test::PngBytesOf(picture);
    static const uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    RegisterResource(ResourceType::Bitmap, "ZVTESTBITMAP", png.data(), png.size());
    RegisterResource(ResourceType::Bitmap, "ZVBROKEN", garbage, sizeof garbage);
    RegisterResource(ResourceType::Cursor, "ZVTESTCURSOR", png.data(), png.size());

    const auto loaded = LoadBitmapResource("zvtestbitmap");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Width(), 3);
    EXPECT_EQ(loaded->Pixel(2, 1), clRed);
    // Bad bytes are accepted at registration and show up at loading, as the same null that a
    // missing name gives.
    EXPECT_EQ(LoadBitmapResource("ZVBROKEN"), nullptr);
    EXPECT_EQ(LoadBitmapResource("ZVMISSING"), nullptr);

    const CursorHandle cursor = LoadCursorResource("ZVTESTCURSOR");
    ASSERT_NE(cursor, 0u);
    ASSERT_NE(CursorPicture(cursor), nullptr);
    EXPECT_EQ(CursorPicture(cursor)->Height(), 2);
    DestroyCursor(cursor);
    EXPECT_EQ(CursorPicture(cursor), nullptr);
    EXPECT_EQ(LoadCursorResource("ZVBROKEN"), 0u);
}

TEST(ApplicationTest, MessageBoxesBeepsAndExceptionsCanBeRedirected) {
    // Headless, a box nobody can answer takes its first button.
    EXPECT_EQ(MessageBox("Continue?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(MessageBox("Done", "Note", MB_OK), IDOK);

    std::vector<std::string> boxes;
    // The handler holds a reference to boxes, so the previous one must be back before boxes goes
    // out of scope. It answers IDNO, which differs from the headless IDYES and so proves that it
    // was asked.
    const auto previousBox = SetMessageBoxHandler([&](const std::string& text, const std::string& caption, uint32_t) {
        boxes.push_back(caption + ": " + text);
        return IDNO;
    });
    EXPECT_EQ(MessageBox("Continue?", "Question", MB_YESNO), IDNO);
    // Without a handler of its own, an exception shows its message in an error box.
    try {
        throw std::runtime_error("disk full");
    } catch (...) {
        // The exception is not passed as an argument, so the call has to stand inside the catch
        // block, where it is still the current one.
        HandleException(nullptr);
    }
    // What the user called off is no error: no box.
    try {
        throw EAbort();
    } catch (...) {
        HandleException(nullptr);
    }
    SetMessageBoxHandler(previousBox);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Question: Continue?", "Error: disk full"}));

    std::vector<uint32_t> beeps;
    const auto previousBeep = SetBeepHandler([&](uint32_t type) { beeps.push_back(type); });
    MessageBeep(0);
    MessageBeep(MB_ICONERROR);
    SetBeepHandler(previousBeep);
    EXPECT_EQ(beeps, (std::vector<uint32_t>{0, MB_ICONERROR}));

    // Outside a handler there is nothing to hand on.
    HandleException(nullptr);
}

TEST(ApplicationTest, TheTickCountComesFromTheInstalledClock) {
    // The tick count keeps the low 32 bits of the clock: 4294967796 less 4294967296 leaves 500.
    platform::FakeClock clock((uint64_t{1} << 32) + 500);
    const platform::ScopedClock installed(clock);
    EXPECT_EQ(GetTickCount(), 500u);
    clock.Advance(250);
    EXPECT_EQ(GetTickCount(), 750u);
}

TEST(SystemMetricsTest, TheClassicSchemeIsFixed) {
    EXPECT_EQ(ColorToRGB(clBtnFace), 0xC0C0C0u);
    EXPECT_EQ(ColorToRGB(clHighlight), 0x800000u);
    EXPECT_EQ(ColorToRGB(clWindow), 0xFFFFFFu);
    // Red is the low byte and blue the high one, so the highlight colour 0x800000 above is a dark
    // blue.
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(GetSysColor(99), 0u);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), 16);
    EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), 1);
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_EQ(GetSystemMetrics(-5), 0);
    EXPECT_TRUE(NewStyleControls());
    EXPECT_EQ(SubstituteFontFace("ms sans serif"), "DejaVu Sans");
    EXPECT_EQ(SubstituteFontFace("Courier New"), "DejaVu Sans Mono");
    EXPECT_EQ(SubstituteFontFace("Some Other Face"), "Some Other Face");
    EXPECT_EQ(MenuFont().Height(), -11);
}

} // namespace
} // namespace kx::fw
