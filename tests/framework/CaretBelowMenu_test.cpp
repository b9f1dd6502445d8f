// A caret in a form's own window stands where its client coordinates say, also when the form has a menu
// bar above its client area: the screen shows it inverted there, not a bar's height higher.
#include "framework/Application.h"
#include "framework/Caret.h"
#include "framework/Form.h"
#include "framework/Menus.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace kx::fw {
namespace {

TEST(CaretBelowMenuTest, TheCaretOfAFormWithAMenuBarIsDrawnAtItsClientPosition) {
    platform::FakeClock clock{5000};
    platform::ScopedClock installedClock{clock};
    Form form{nullptr};
    auto* menu = Create<MainMenu>(&form);
    auto* file = Create<MenuItem>(&form);
    file->SetCaption("&File");
    menu->Items().Add(file);
    form.SetMenu(menu);
    form.SetBounds(0, 0, 200, 120);
    form.SetColor(clWhite);
    form.Show();
    ProcessMessages();
    ASSERT_GT(MenuBarHeight(), 0);

    ASSERT_TRUE(CreateCaret(form.Handle(), nullptr, 4, 10, false));
    ASSERT_TRUE(SetCaretPos(30, 5));
    ASSERT_TRUE(ShowCaret(form.Handle()));
    ProcessMessages();

    const auto picture = GrabWindow(form.Handle());
    ASSERT_TRUE(picture);
    // Where the client area starts in the window's picture: below the border and the bar.
    const Point offset = qt::PeerOf(form.Handle())->ClientOffset();
    ASSERT_GE(offset.Y, MenuBarHeight());
    const int offsetX = offset.X;
    const int offsetY = offset.Y;
    // Inside the caret: white inverted to black; just below it the form's white.
    EXPECT_EQ(picture->Pixel(offsetX + 31, offsetY + 6), static_cast<Color>(ColorToRGB(clBlack)));
    EXPECT_EQ(picture->Pixel(offsetX + 31, offsetY + 14), static_cast<Color>(ColorToRGB(clBlack)));
    EXPECT_EQ(picture->Pixel(offsetX + 31, offsetY + 16), static_cast<Color>(ColorToRGB(clWhite)));
    DestroyCaret();
}

} // namespace
} // namespace kx::fw
