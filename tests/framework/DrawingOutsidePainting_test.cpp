// Drawing on a control's canvas outside painting, as a column sizer does on a list while a header edge is
// dragged: the exclusive-or line lands in the control's picture and shows without the control painting,
// drawing it again at the same place removes it, and it stays part of the picture until the control
// repaints that area (a repaint, or a change of size, which repaints the whole control).
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QEvent>
#include <QObject>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::fw {
namespace {

// A plain white control without a border, counting its paints.
class Sheet : public CustomControl {
public:
    using CustomControl::CustomControl;
    int paints = 0;

protected:
    void Paint() override {
        ++paints;
        Canvas& canvas = GetCanvas();
        canvas.GetBrush().SetColor(clWhite);
        canvas.FillRect(ClientRect());
    }
};

// Counts the paint events a widget receives.
class PaintEvents : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
        }
        return false;
    }
};

// The sizer's line on the sheet's canvas: exclusive-or, solid, white, two pixels wide, from (X - 1, 0) down
// the client height, with the canvas's pen restored afterwards.
void DrawSizer(Sheet& sheet, int x) {
    Canvas& canvas = sheet.GetCanvas();
    Pen saved;
    saved.Assign(canvas.GetPen());
    canvas.GetPen().SetMode(PenMode::pmXor);
    canvas.GetPen().SetStyle(PenStyle::psSolid);
    canvas.GetPen().SetColor(RGB(0xFF, 0xFF, 0xFF));
    canvas.GetPen().SetWidth(2);
    canvas.MoveTo(x - 1, 0);
    canvas.LineTo(x - 1, sheet.ClientHeight());
    canvas.SetPen(saved);
}

constexpr int kLineX = 60;

class DrawingOutsidePaintingTest : public ::testing::Test {
protected:
    DrawingOutsidePaintingTest() {
        form.SetBounds(0, 0, 200, 120);
        sheet = Create<Sheet>(&form);
        sheet->SetParent(&form);
        sheet->SetBounds(10, 10, 120, 80);
        form.Show();
        ProcessMessages();
    }

    // The columns of the sheet's picture, at mid height, that are not white.
    std::vector<int> MarkedColumns() {
        const auto picture = GrabWindow(sheet->Handle());
        std::vector<int> marked;
        for (int x = 0; x < picture->Width(); ++x) {
            if (picture->Pixel(x, 40) != clWhite) {
                marked.push_back(x);
            }
        }
        return marked;
    }

    Form form{nullptr};
    Sheet* sheet;
};

TEST_F(DrawingOutsidePaintingTest, TheLineShowsAtOnceWithoutAPaint) {
    PaintEvents events;
    qt::PeerOf(sheet->Handle())->installEventFilter(&events);
    const int paints = sheet->paints;
    DrawSizer(*sheet, kLineX);
    ProcessMessages();
    // The window was brought up to date with the picture; the control did not paint.
    EXPECT_GT(events.count, 0);
    EXPECT_EQ(sheet->paints, paints);
    const auto picture = GrabWindow(sheet->Handle());
    for (const int y : {0, 40, 79}) {
        EXPECT_EQ(picture->Pixel(kLineX - 3, y), clWhite) << y;
        EXPECT_EQ(picture->Pixel(kLineX - 2, y), clBlack) << y;
        EXPECT_EQ(picture->Pixel(kLineX - 1, y), clBlack) << y;
        EXPECT_EQ(picture->Pixel(kLineX, y), clWhite) << y;
    }
    // The canvas's own pen is back.
    EXPECT_EQ(sheet->GetCanvas().GetPen().Mode(), PenMode::pmCopy);
    EXPECT_EQ(sheet->GetCanvas().GetPen().Width(), 1);
    qt::PeerOf(sheet->Handle())->removeEventFilter(&events);
}

struct SizerCase {
    std::string name;
    std::function<void(Sheet&)> steps;
    // The columns the line is seen in at the end (empty: no trace).
    std::vector<int> expected;
};

const std::vector<int> kLine = {kLineX - 2, kLineX - 1};

const std::vector<SizerCase> kSizerCases = {
    {"drawn once it shows", [](Sheet& sheet) { DrawSizer(sheet, kLineX); }, kLine},
    {"drawn twice at the same place it leaves no trace",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         ProcessMessages();
         DrawSizer(sheet, kLineX);
     },
     {}},
    {"moved, only the new line is left",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         DrawSizer(sheet, kLineX);
         DrawSizer(sheet, kLineX + 20);
     },
     {kLineX + 18, kLineX + 19}},
    {"a repaint of the control removes it",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         sheet.Invalidate();
     },
     {}},
    {"a repaint of another area keeps it",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         sheet.InvalidateRect({0, 0, 30, 80});
     },
     kLine},
    {"narrowed and widened again, no trace is left",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         sheet.SetWidth(40);
         ProcessMessages();
         sheet.SetWidth(120);
     },
     {}},
    {"narrowed and widened before any painting, no trace is left",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         sheet.SetWidth(40);
         sheet.SetWidth(120);
     },
     {}},
    {"after a repaint the line drawn twice again leaves no trace",
     [](Sheet& sheet) {
         DrawSizer(sheet, kLineX);
         sheet.Invalidate();
         ProcessMessages();
         DrawSizer(sheet, kLineX);
         DrawSizer(sheet, kLineX);
     },
     {}},
};

TEST_F(DrawingOutsidePaintingTest, SizerLinesStayUntilDrawnAgainOrRepainted) {
    for (const SizerCase& c : kSizerCases) {
        SCOPED_TRACE(c.name);
        sheet->Invalidate();
        ProcessMessages();
        ASSERT_TRUE(MarkedColumns().empty());
        c.steps(*sheet);
        ProcessMessages();
        EXPECT_EQ(MarkedColumns(), c.expected);
    }
}

} // namespace
} // namespace kx::fw
