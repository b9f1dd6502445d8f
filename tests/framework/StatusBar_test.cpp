// The status bar on a real form offscreen: along the bottom, panels laid out left to right with the last to
// the right edge, an owner-drawn panel painted by its handler and clipped to the panel, a text panel's text
// drawn and taken away again, and a button release reported in the bar's client coordinates.
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/StatusBar.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace kx::fw {
namespace {

Color Rgb(Color color) {
    return static_cast<Color>(ColorToRGB(color));
}

class StatusBarTest : public ::testing::Test {
protected:
    StatusBarTest() {
        form.SetBounds(0, 0, 400, 200);
        bar = Create<StatusBar>(&form);
        bar->SetParent(&form);
        progress = &bar->AddPanel();
        progress->SetStyle(StatusPanelStyle::psOwnerDraw);
        progress->SetWidth(150);
        status = &bar->AddPanel();
        status->SetWidth(50);
        form.Show();
        ProcessMessages();
    }

    std::unique_ptr<Bitmap> Picture() {
        ProcessMessages();
        return GrabWindow(bar->Handle());
    }

    // Counts the pixels inside R that differ from the bar's colour.
    static int Marked(const Bitmap& picture, const Rect& r, Color background) {
        int count = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                count += picture.Pixel(x, y) != background ? 1 : 0;
            }
        }
        return count;
    }

    Form form{nullptr};
    StatusBar* bar;
    StatusPanel* progress;
    StatusPanel* status;
};

TEST_F(StatusBarTest, LiesAlongTheBottomOneLineHighWithPanelsLeftToRight) {
    const Rect client = form.ClientRect();
    EXPECT_EQ(bar->Left(), 0);
    EXPECT_EQ(bar->Width(), client.Width());
    EXPECT_EQ(bar->Top() + bar->Height(), client.Height());
    // One line of text with margins: about 19 pixels at the screen's 96 dots to the inch.
    EXPECT_GE(bar->Height(), 16);
    EXPECT_LE(bar->Height(), 26);

    const int h = bar->ClientHeight();
    const int w = bar->ClientWidth();
    EXPECT_EQ(bar->PanelRect(0), (Rect{0, 0, 150, h}));
    // The last panel runs to the right edge, whatever its width.
    EXPECT_EQ(bar->PanelRect(1), (Rect{150, 0, w, h}));
    EXPECT_EQ(bar->PanelDrawRect(0), (Rect{1, 1, 149, h - 1}));
    StatusPanel& third = bar->AddPanel();
    third.SetWidth(30);
    EXPECT_EQ(bar->PanelRect(1), (Rect{150, 0, 200, h}));
    EXPECT_EQ(bar->PanelRect(2), (Rect{200, 0, w, h}));
    // Panels past the right edge of a narrow form are cut there.
    form.SetWidth(180);
    ProcessMessages();
    const int narrow = bar->ClientWidth();
    EXPECT_EQ(bar->PanelRect(1), (Rect{150, 0, narrow, h}));
    EXPECT_EQ(bar->PanelRect(2), (Rect{narrow, 0, narrow, h}));
    EXPECT_THROW(bar->PanelRect(3), EListError);
    EXPECT_THROW(bar->Panels(-1), EListError);
}

TEST_F(StatusBarTest, OwnerDrawnPanelIsPaintedByItsHandlerClippedToThePanel) {
    std::vector<Rect> drawn;
    bar->OnDrawPanel = [&](StatusBar* sender, StatusPanel& panel, const Rect& rect) {
        EXPECT_EQ(sender, bar);
        EXPECT_EQ(&panel, progress);
        drawn.push_back(rect);
        Canvas& canvas = sender->GetCanvas();
        // The left 40% in red, then an attempt to paint the whole bar blue: only the panel takes it.
        canvas.GetBrush().SetColor(clBlue);
        canvas.FillRect(Rect{-50, -50, 1000, 1000});
        canvas.GetBrush().SetColor(clRed);
        canvas.FillRect(Rect{rect.Left, rect.Top, rect.Left + rect.Width() * 40 / 100, rect.Bottom});
    };
    bar->Invalidate();
    const auto picture = Picture();
    ASSERT_FALSE(drawn.empty());
    const Rect inner = bar->PanelDrawRect(0);
    EXPECT_EQ(drawn.back(), inner);
    const int split = inner.Left + inner.Width() * 40 / 100;
    for (int y = inner.Top; y < inner.Bottom; ++y) {
        for (int x = inner.Left; x < inner.Right; ++x) {
            ASSERT_EQ(picture->Pixel(x, y), x < split ? Rgb(clRed) : Rgb(clBlue)) << x << "," << y;
        }
    }
    // The panel's sunken edge and the text panel beside it are untouched.
    EXPECT_EQ(picture->Pixel(0, 5), Rgb(clBtnShadow));
    EXPECT_EQ(picture->Pixel(149, 5), Rgb(clBtnHighlight));
    EXPECT_EQ(Marked(*picture, bar->PanelDrawRect(1), Rgb(clBtnFace)), 0);
}

TEST_F(StatusBarTest, TextPanelShowsItsTextAtTheLeftVerticallyCentredAndFollowsChanges) {
    status->SetText("Reading the instrument");
    auto picture = Picture();
    const Rect inner = bar->PanelDrawRect(1);
    const Color face = Rgb(clBtnFace);
    int top = inner.Bottom;
    int bottom = inner.Top;
    int left = inner.Right;
    for (int y = inner.Top; y < inner.Bottom; ++y) {
        for (int x = inner.Left; x < inner.Right; ++x) {
            if (picture->Pixel(x, y) != face) {
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
                left = std::min(left, x);
            }
        }
    }
    ASSERT_LT(top, bottom) << "no text drawn";
    EXPECT_GE(left, inner.Left + 1);
    EXPECT_LE(left, inner.Left + 6);
    // Centred: the ink's middle within a few pixels of the panel's (letters sit above their descent).
    EXPECT_NEAR((top + bottom) / 2.0, (inner.Top + inner.Bottom) / 2.0, 3.0);
    // The owner-drawn panel without a handler shows the bar's colour.
    EXPECT_EQ(Marked(*picture, bar->PanelDrawRect(0), face), 0);

    status->SetText("");
    picture = Picture();
    EXPECT_EQ(Marked(*picture, inner, face), 0);
}

TEST_F(StatusBarTest, ButtonReleaseIsReportedInTheBarsClientCoordinates) {
    struct Up {
        MouseButton button;
        int x;
        int y;
    };
    std::vector<Up> ups;
    bar->OnMouseUp = [&](Object* sender, MouseButton button, ShiftState, int x, int y) {
        EXPECT_EQ(sender, bar);
        ups.push_back({button, x, y});
    };
    QWidget* widget = qt::PeerOf(bar->Handle());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(20, 7));
    QTest::mouseClick(widget, Qt::RightButton, Qt::NoModifier, QPoint(180, 4));
    ProcessMessages();
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].button, MouseButton::mbLeft);
    EXPECT_EQ(ups[0].x, 20);
    EXPECT_EQ(ups[0].y, 7);
    EXPECT_EQ(ups[1].button, MouseButton::mbRight);
    EXPECT_EQ(ups[1].x, 180);
}

} // namespace
} // namespace kx::fw
