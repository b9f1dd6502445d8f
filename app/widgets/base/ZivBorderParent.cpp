#include "app/widgets/base/ZivBorderParent.h"

#include "framework/Canvas.h"
#include "framework/Messages.h"

#include <algorithm>
#include <cstdint>

namespace kx::widgets {

namespace {

int EnabledWidth(const TZivBorder& border) {
    return border.Enabled() ? border.PenWidth() : 0;
}

// The room Extent leaves after the borders Before and After take theirs: never below 0, and worked out
// wide enough that borders of any width cannot overflow it.
int Room(int extent, int before, int after) {
    return static_cast<int>(std::max<int64_t>(0, int64_t{extent} - before - after));
}

// The width a border is drawn with. A border covers the outermost pixels of its side as many as its width,
// so one wider than the container covers all of it; such a border is drawn only as wide as that takes
// (odd or even as its own width, which picks where the line lies), so the drawing costs no more than the
// container's size.
int DrawnWidth(const TZivBorder& border, int width, int height) {
    const int64_t widest = 2 * (int64_t{width} + height) + 2;
    const int32_t w = border.PenWidth();
    return w <= widest ? w : static_cast<int>(widest + w % 2);
}

void UsePen(fw::Canvas& canvas, const TZivBorder& border, int width) {
    fw::Pen& pen = canvas.GetPen();
    pen.SetColor(border.PenColor());
    pen.SetWidth(width);
    pen.SetStyle(border.PenStyle());
    pen.SetMode(fw::PenMode::pmCopy);
}

void DrawLine(fw::Canvas& canvas, const TZivBorder& border, int width, fw::Point from, fw::Point to) {
    UsePen(canvas, border, width);
    canvas.MoveTo(from.X, from.Y);
    canvas.LineTo(to.X, to.Y);
}

} // namespace

TZivBorderParent::TZivBorderParent(fw::Component* owner) : TZivCustomControl(owner) {
    SetBounds(Left(), Top(), 121, storedHeight_);
    SetControlStyle(ControlStyle() & ~fw::csSetCaption);
    SetParentColor(true);
    SetCtl3D(false);
    for (TZivBorder* border :
         {&borders_.BottomBorder(), &borders_.LeftBorder(), &borders_.RightBorder(), &borders_.TopBorder()}) {
        border->OnChange = [this](fw::Object* sender) { BorderChanged(sender); };
    }
}

TZivBorderParent::~TZivBorderParent() {
    // Detaching here, while this class's LabelAttach still answers, frees the label.
    LabelInfo().SetVisible(false);
    for (TZivBorder* border :
         {&borders_.BottomBorder(), &borders_.LeftBorder(), &borders_.RightBorder(), &borders_.TopBorder()}) {
        border->OnChange = nullptr;
    }
}

void TZivBorderParent::SetEditControl(fw::WinControl* edit) {
    if (edit == edit_) {
        return;
    }
    if (edit_) {
        RemoveFreeNotification(edit_);
    }
    edit_ = edit;
    if (edit) {
        FreeNotification(edit);
    }
}

void TZivBorderParent::Notification(fw::Component* component, fw::Operation operation) {
    TZivCustomControl::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == edit_) {
        edit_ = nullptr;
    }
}

void TZivBorderParent::LabelAttach(fw::Object* sender, bool value) {
    TZivCustomControl::LabelAttach(sender, value);
    if (value && !Loading() && LabelInfo().ALabel()) {
        LabelInfo().ALabel()->SetAutoSize(false);
    }
}

void TZivBorderParent::BorderChanged(fw::Object*) {
    PaintBorders();
    // Drawing only adds lines: a border switched off, made clear or narrowed would leave its old pixels
    // behind, so the window is painted afresh (background, then the borders as they are now).
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TZivBorderParent::Paint() {
    PaintBorders();
}

void TZivBorderParent::PaintBorders() {
    if (Height() != storedHeight_) {
        SetHeight(storedHeight_);
    }
    const int width = Width();
    const int height = Height();
    const TZivBorder& left = borders_.LeftBorder();
    const TZivBorder& right = borders_.RightBorder();
    const TZivBorder& top = borders_.TopBorder();
    const TZivBorder& bottom = borders_.BottomBorder();

    if (edit_) {
        const int l = EnabledWidth(left);
        const int t = EnabledWidth(top);
        edit_->SetBounds(std::min(l, width), std::min(t, height), Room(width, l, EnabledWidth(right)),
                         Room(height, t, EnabledWidth(bottom)));
    }
    // Drawing needs the window; one made later is painted when it shows.
    if (!HandleAllocated()) {
        return;
    }

    // A line of width w is centred on its column or row (for an even width, the extra pixel lies before
    // it), so each border is drawn half its width (truncated) in from its edge, and one pixel further in
    // on the right and bottom when the width is odd.
    fw::Canvas& canvas = GetCanvas();
    if (left.Enabled()) {
        const int w = DrawnWidth(left, width, height);
        const int h = w / 2;
        DrawLine(canvas, left, w, {h, 0}, {h, height});
    }
    if (right.Enabled()) {
        const int w = DrawnWidth(right, width, height);
        const int h = w / 2;
        const int x = w % 2 == 0 ? width - h : width - h - 1;
        DrawLine(canvas, right, w, {x, 0}, {x, height});
    }
    if (top.Enabled()) {
        const int w = DrawnWidth(top, width, height);
        const int h = w / 2;
        DrawLine(canvas, top, w, {0, h}, {width, h});
    }
    if (bottom.Enabled()) {
        const int w = DrawnWidth(bottom, width, height);
        const int h = w / 2;
        if (w % 2 == 0) {
            DrawLine(canvas, bottom, w, {0, height - h}, {width - h, height - h});
        } else {
            DrawLine(canvas, bottom, w, {0, height - h - 1}, {width, height - h - 1});
        }
    }
    // The wrapped control paints itself again over its new place. What was drawn here needs no further
    // paint: the window keeps its picture.
    if (edit_) {
        edit_->Invalidate();
    }
}

void TZivBorderParent::WndProc(fw::Message& message) {
    TZivCustomControl::WndProc(message);
    if (message.Msg == fw::WM_SETFOCUS && edit_ && edit_->CanFocus()) {
        // The container passes the focus on to the control it wraps.
        edit_->SetFocus();
    }
}

void TZivBorderEdButton::Click() {
    if (fw::WinControl* parent = Parent()) {
        parent->PerformClick();
    }
}

} // namespace kx::widgets
