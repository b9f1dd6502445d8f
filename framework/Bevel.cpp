#include "framework/Bevel.h"

#include "framework/Canvas.h"

namespace kx::fw {

Bevel::Bevel(Component* owner) : GraphicControl(owner) {
    SetBounds(0, 0, 50, 50);
}

Bevel::~Bevel() = default;

void Bevel::SetShape(BevelShape shape) {
    if (shape != shape_) {
        shape_ = shape;
        Invalidate();
    }
}

void Bevel::SetStyle(BevelStyle style) {
    if (style != style_) {
        style_ = style;
        Invalidate();
    }
}

void Bevel::Paint() {
    Canvas* canvas = GetCanvas();
    if (!canvas) {
        return;
    }
    // A lowered bevel is dark on its top and left and light on its bottom and right; a raised one the other
    // way round. A line is two pixels: the first colour, then the second beside it (below, or to the right).
    const Color first = style_ == BevelStyle::bsLowered ? clBtnShadow : clBtnHighlight;
    const Color second = style_ == BevelStyle::bsLowered ? clBtnHighlight : clBtnShadow;
    const int width = Width();
    const int height = Height();
    canvas->GetPen().SetWidth(1);
    canvas->GetPen().SetStyle(PenStyle::psSolid);
    auto line = [canvas](Color color, int x1, int y1, int x2, int y2) {
        canvas->GetPen().SetColor(color);
        canvas->MoveTo(x1, y1);
        canvas->LineTo(x2, y2);
    };
    // Top and left sides in one colour, bottom and right (with their corners) in the other.
    auto box = [&](Color topLeft, Color bottomRight, const Rect& r) {
        canvas->GetPen().SetColor(topLeft);
        canvas->Polyline({{r.Left, r.Bottom - 1}, {r.Left, r.Top}, {r.Right - 1, r.Top}});
        canvas->GetPen().SetColor(bottomRight);
        canvas->Polyline({{r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left - 1, r.Bottom - 1}});
    };
    switch (shape_) {
    case BevelShape::bsBox:
        box(first, second, {0, 0, width, height});
        break;
    case BevelShape::bsFrame:
        // Two rings one pixel apart: an etched (lowered) or embossed (raised) frame.
        box(second, second, {1, 1, width, height});
        box(first, first, {0, 0, width - 1, height - 1});
        break;
    case BevelShape::bsTopLine:
        line(first, 0, 0, width, 0);
        line(second, 0, 1, width, 1);
        break;
    case BevelShape::bsBottomLine:
        line(first, 0, height - 2, width, height - 2);
        line(second, 0, height - 1, width, height - 1);
        break;
    case BevelShape::bsLeftLine:
        line(first, 0, 0, 0, height);
        line(second, 1, 0, 1, height);
        break;
    case BevelShape::bsRightLine:
        line(first, width - 2, 0, width - 2, height);
        line(second, width - 1, 0, width - 1, height);
        break;
    case BevelShape::bsSpacer:
        break;
    }
}

} // namespace kx::fw
