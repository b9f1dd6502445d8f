// The combo box's drawing: its items (the recent part in its own colour with a grey band under it), the
// flat hot-track face and the borders.
#include "app/widgets/controls/ZivComboBox.h"

#include "framework/Canvas.h"
#include "framework/Messages.h"

namespace kx::widgets {

namespace {

// The width of the drop-down button at the right of the hot-track face.
constexpr int kButtonWidth = 15;

// Leaves its pen settings on the canvas, so code that draws after it has to set up its own pen
// first.
void Line(fw::Canvas& canvas, fw::Color color, std::initializer_list<fw::Point> points) {
    canvas.GetPen().SetColor(color);
    canvas.GetPen().SetWidth(1);
    canvas.GetPen().SetStyle(fw::PenStyle::psSolid);
    canvas.Polyline(std::vector<fw::Point>(points));
}

// The clear brush keeps the inside of the frame untouched. It is put back to solid at the end
// because PaintHotTrack then changes just the brush colour before its next FillRect.
void Outline(fw::Canvas& canvas, fw::Color color, int left, int top, int right, int bottom) {
    canvas.GetPen().SetColor(color);
    canvas.GetPen().SetWidth(1);
    canvas.GetPen().SetStyle(fw::PenStyle::psSolid);
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsClear);
    canvas.Rectangle(left, top, right, bottom);
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
}

// The point given is the top left corner: the triangle runs 4 pixels to the right and its tip lies
// 2 pixels lower.
void Arrow(fw::Canvas& canvas, int x, int y) {
    canvas.GetPen().SetColor(fw::clBlack);
    canvas.GetPen().SetWidth(1);
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(fw::clBlack);
    canvas.Polygon({{x, y}, {x + 2, y + 2}, {x + 4, y}});
}

} // namespace

// Serves both the items of the list and, called by PaintHotTrack with ODS_COMBOBOXEDIT, the item
// shown in the closed face.
void TZivBaseComboBox::DrawItem(int index, const fw::Rect& rect, uint32_t state) {
    fw::Canvas& canvas = GetCanvas();
    const bool selected = (state & fw::ODS_SELECTED) != 0;
    const int recent = MRUCount();
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    // Selection wins over the recent colour. The test for a negative index matters because
    // PaintHotTrack passes ItemIndex() even when nothing is selected.
    canvas.GetBrush().SetColor(selected ? fw::clHighlight : index >= 0 && index < recent ? mruListColor_ : GetColor());
    canvas.FillRect(rect);
    // Without a valid item the background fill above is all that is drawn, which leaves an empty
    // face.
    if (index < 0 || index >= Items().Count()) {
        return;
    }
    // The font has to be set before the colours below, as it would otherwise replace them.
    canvas.SetFont(GetFont());
    if (selected) {
        canvas.GetFont().SetColor(fw::clHighlightText);
    } else if ((state & fw::ODS_DISABLED) != 0) {
        canvas.GetFont().SetColor(fw::clGrayText);
    }
    canvas.SetBkMode(fw::TRANSPARENT);
    // Vertical centring alone, without the single-line flag: the text starts at the top of the item.
    fw::Rect textRect = rect;
    textRect.Left += 2;
    textRect.Right += 2;
    canvas.DrawText(Items().Strings(index), textRect, fw::DT_VCENTER);
    // With 3 recent items the band goes under index 2. With none the test would need index -1,
    // which has already returned. The edit flag keeps the band off the face, where a recent item
    // may also be shown.
    if (index == recent - 1 && DroppedDown() && (state & fw::ODS_COMBOBOXEDIT) == 0) {
        // The grey band under the recent part, over the 3 pixels the last recent item has in addition.
        canvas.GetPen().SetColor(fw::clGrayText);
        canvas.GetPen().SetWidth(1);
        canvas.GetPen().SetStyle(fw::PenStyle::psSolid);
        canvas.Rectangle(rect.Left - 1, rect.Bottom - 3, rect.Right + 1, rect.Bottom);
    }
}

// Everything is painted over a full fill in the control's colour. For a width of 100 and a height
// of 21 the button starts at 85 and the item gets {4, 4, 84, 18}.
void TZivBaseComboBox::PaintHotTrack() {
    fw::Canvas& canvas = GetCanvas();
    const int w = Width();
    const int h = Height();
    const int b = w - kButtonWidth;
    const fw::Color color = GetColor();
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(color);
    canvas.FillRect({0, 0, w, h});
    const bool dropped = DroppedDown();
    const bool list = style_ == TZivComboStyle::ocsDropDownList;
    const fw::Rect itemRect{4, 4, b - 1, h - 3};
    if (dropped || hot_ || hasFocus_) {
        if (htBorder_) {
            // Shadow at the top and left with highlight at the bottom and right makes the frame
            // look sunken.
            Line(canvas, htColors_->Shadow(), {{1, h - 2}, {1, 1}, {w - 1, 1}});
            Line(canvas, htColors_->Highlight(), {{w - 2, 1}, {w - 2, h - 2}, {1, h - 2}});
            Outline(canvas, color, 2, 2, w - 3, h - 3);
        }
        canvas.GetBrush().SetColor(fw::clBtnFace);
        canvas.FillRect({b, 3, w - 3, h - 3});
        // A dropped list gives the button a pressed look: the edge is dark at the top left, and
        // the arrow sits one pixel further right and down than in the other states.
        if (dropped) {
            Arrow(canvas, b + 4, h / 2);
            Line(canvas, fw::clBtnHighlight, {{b, h - 4}, {w - 4, h - 4}, {w - 4, 3}});
            Line(canvas, fw::clBtnShadow, {{b, h - 4}, {b, 3}, {w - 4, 3}});
            // The item comes from dropDownIndex_ instead of ItemIndex() while the list is open,
            // and is drawn unselected even with the focus.
            if (list) {
                DrawItem(dropDownIndex_, itemRect, fw::ODS_COMBOBOXEDIT);
            }
        } else {
            Arrow(canvas, b + 3, h / 2 - 1);
            Line(canvas, color, {{b, h - 4}, {b, 3}, {w - 4, 3}});
            if (list) {
                const uint32_t state =
                    hasFocus_ ? fw::ODS_SELECTED | fw::ODS_FOCUS | fw::ODS_COMBOBOXEDIT : fw::ODS_COMBOBOXEDIT;
                DrawItem(ItemIndex(), itemRect, state);
            }
        }
        Line(canvas, color, {{b - 2, 3}, {b - 2, h - 3}});
        return;
    }
    // In the idle look the outlines have the colour of the face, so the arrow and, in the list
    // style, the item are what stands out.
    Outline(canvas, color, 2, 2, w - 2, h - 2);
    Outline(canvas, color, b, 4, w - 4, h - 4);
    Arrow(canvas, b + 3, h / 2 - 1);
    Line(canvas, color, {{2, h - 3}, {w - 3, h - 3}});
    if (list) {
        DrawItem(ItemIndex(), itemRect, fw::ODS_COMBOBOXEDIT);
    }
}

void TZivBaseComboBox::PaintBorders() {
    if (!HandleAllocated()) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    const int w = Width();
    const int h = Height();
    // Pixels kept free for the drop-down button: the right border stands to the left of them and
    // the top and bottom borders stop there.
    const int reserve = hotTrack_ ? 17 : 19;
    // Returns half the pen width, by which a line is moved inwards so that its outer half is not
    // cut off at the edge.
    auto pen = [&canvas](const TZivBorder& border) {
        canvas.GetPen().SetColor(border.PenColor());
        canvas.GetPen().SetWidth(border.PenWidth());
        canvas.GetPen().SetStyle(border.PenStyle());
        return border.PenWidth() / 2;
    };
    if (borders_->LeftBorder().Enabled()) {
        const int half = pen(borders_->LeftBorder());
        canvas.MoveTo(half, 0);
        canvas.LineTo(half, h);
    }
    if (borders_->RightBorder().Enabled()) {
        const int half = pen(borders_->RightBorder());
        canvas.MoveTo(w - reserve - half, 0);
        canvas.LineTo(w - reserve - half, h);
    }
    if (borders_->TopBorder().Enabled()) {
        const int half = pen(borders_->TopBorder());
        canvas.MoveTo(0, half);
        canvas.LineTo(w - reserve, half);
    }
    if (borders_->BottomBorder().Enabled()) {
        // A pen is centred on its line: an odd width takes one pixel more at the bottom, or a thin bottom
        // line would fall just below the control and never show.
        const int width = borders_->BottomBorder().PenWidth();
        pen(borders_->BottomBorder());
        // With a height of 21, widths 1 and 2 both give y = 20 and width 3 gives 19.
        const int y = h - (width % 2 == 0 ? width / 2 : width / 2 + 1);
        canvas.MoveTo(0, y);
        canvas.LineTo(w - reserve - 1, y);
    }
}

// The borders come after the inherited painting, which would otherwise cover them.
void TZivBaseComboBox::PaintWindow(fw::Canvas& canvas) {
    fw::CustomComboBox::PaintWindow(canvas);
    PaintBorders();
}

} // namespace kx::widgets
