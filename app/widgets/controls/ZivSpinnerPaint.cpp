// How the spinner draws itself.
//
// The two normal styles draw each button as a push-button face (bevel 1, the new style, square corners)
// with a filled triangle for its arrow. The other styles draw their buttons on the outlines of their
// regions, so that what is drawn is what a click hits:
// - Background: the client filled with the button-face colour, or for the two star styles with the
//   parent's colour when the parent is a form (otherwise the spinner's own colour), since the star's
//   corners belong to no button.
// - A button: its polygon filled with the button-face colour (outline in the same colour), each edge then
//   drawn by scDrawLine, and an arrow pointing away from the control's centre in the middle of the
//   button's bounding box (the centre button of the star has none). An edge facing up or left (its middle
//   lies above or left of the button's centre) is a lit edge, the others shadowed edges.
// - Edge lines (scDrawLine): every kind but ltSingle draws two strokes, the first on the line, the second
//   one pixel inwards. Inwards is down or right for the lit kinds (ltTopBevel, ltTopSlice,
//   ltTopSliceSquare, ltDiagTopBevel, ltStarLine0, 2 and 4) and up or left for the shadowed kinds; a line
//   wider than it is tall is moved up or down, any other left or right. Colours, first and second stroke:
//     lit, released:       highlight, light 3-D
//     shadowed, released:  dark 3-D shadow, shadow
//     lit, pressed:        shadow, dark 3-D shadow
//     shadowed, pressed:   button face, button face (the pressed button looks sunk in)
//     ltSingle:            one stroke in the window-frame colour, either way.
//   The slices (four-way), square slices (diagonal four-way), diagonal bevels (the two diagonal styles)
//   and the six star lines (the two star styles) are the edges of those styles; they share the look of
//   their lit or shadowed kind.
// - The arrow size S for an arrow rectangle of width w and height h: the smaller of w and h less 6, made
//   odd (so the point is centred) and at most 15; below 1 no arrow is drawn.
#include "app/widgets/controls/ZivSpinner.h"
#include "framework/ButtonFace.h"
#include "framework/Form.h"

#include <algorithm>
#include <cstdlib>

namespace kx::widgets {

namespace {

using S = TZivSpinState;
using LT = TZivSpinnerLineType;

bool IsLitLine(LT type) {
    switch (type) {
    case LT::ltTopBevel:
    case LT::ltTopSlice:
    case LT::ltTopSliceSquare:
    case LT::ltDiagTopBevel:
    case LT::ltStarLine0:
    case LT::ltStarLine2:
    case LT::ltStarLine4:
        return true;
    default:
        return false;
    }
}

int ArrowSize(int w, int h) {
    int s = std::min(w, h) - 6;
    if (s % 2 == 0) {
        --s;
    }
    return std::min(s, 15);
}

// The lit and shadowed kinds each style draws its edges with.
struct EdgeKinds {
    LT lit;
    LT shadowed;
};

EdgeKinds EdgeKindsOf(TZivSpinnerStyle style) {
    switch (style) {
    case TZivSpinnerStyle::stFourWay:
        return {LT::ltTopSlice, LT::ltBottomSlice};
    case TZivSpinnerStyle::stDiagonalFourWay:
        return {LT::ltTopSliceSquare, LT::ltBottomSliceSquare};
    case TZivSpinnerStyle::stDiagonalVertical:
    case TZivSpinnerStyle::stDiagonalHorizontal:
        return {LT::ltDiagTopBevel, LT::ltDiagBottomBevel};
    case TZivSpinnerStyle::stStar:
    case TZivSpinnerStyle::stPlainStar:
        return {LT::ltStarLine0, LT::ltStarLine1};
    default:
        return {LT::ltTopBevel, LT::ltBottomBevel};
    }
}

} // namespace

void TZivSpinner::Paint() {
    scDrawButton(true);
}

void TZivSpinner::scDrawButton(bool redraw) {
    fw::Canvas& canvas = GetCanvas();
    switch (style_) {
    case TZivSpinnerStyle::stNormalVertical:
    case TZivSpinnerStyle::stNormalHorizontal:
        scDrawNormalButton(canvas);
        break;
    case TZivSpinnerStyle::stFourWay:
        scDrawFourWayButton(canvas, redraw);
        break;
    case TZivSpinnerStyle::stStar:
        scDrawStarButton(canvas, redraw);
        break;
    case TZivSpinnerStyle::stDiagonalVertical:
        scDrawDiagonalVertical(canvas, redraw);
        break;
    case TZivSpinnerStyle::stDiagonalHorizontal:
        scDrawDiagonalHorizontal(canvas, redraw);
        break;
    case TZivSpinnerStyle::stDiagonalFourWay:
        scDrawDiagonalFourWay(canvas, redraw);
        break;
    case TZivSpinnerStyle::stPlainStar:
        scDrawPlainStar(canvas, redraw);
        break;
    }
}

void TZivSpinner::scDrawNormalButton(fw::Canvas& canvas) {
    if (!regions_[biUp] || !regions_[biDown]) {
        return;
    }
    const bool clicked = (ControlState() & fw::csClicked) != 0 && buttonActive_;
    const bool upPressed = clicked && (state_ == S::ssUpBtn || state_ == S::ssRightBtn);
    const bool downPressed = clicked && (state_ == S::ssDownBtn || state_ == S::ssLeftBtn);
    fw::Rect r1 = regions_[biUp]->BoundingBox();
    fw::Rect r2 = regions_[biDown]->BoundingBox();
    const bool vertical = style_ == TZivSpinnerStyle::stNormalVertical;
    if (vertical) {
        r1.Right += 1;
        r1.Bottom += 1;
        r2.Top += 1;
        r2.Right += 1;
        r2.Bottom += 1;
    } else {
        r1.Bottom += 1;
        r2.Bottom += 1;
    }
    // What the two faces leave out (a last column) shows the face colour, not an older picture.
    canvas.GetBrush().SetColor(fw::clBtnFace);
    canvas.FillRect(ClientRect());
    fw::DrawButtonFace(canvas, r1, 1, fw::ButtonStyle::bsNew, false, upPressed, false);
    fw::DrawButtonFace(canvas, r2, 1, fw::ButtonStyle::bsNew, false, downPressed, false);
    scDrawArrow(canvas, r1, upPressed, vertical ? TZivDirection::dUp : TZivDirection::dRight);
    scDrawArrow(canvas, r2, downPressed, vertical ? TZivDirection::dDown : TZivDirection::dLeft);
}

void TZivSpinner::scDrawArrow(fw::Canvas& canvas, const fw::Rect& r, bool pressed, TZivDirection direction) {
    if (!showArrows_) {
        return;
    }
    const int w = r.Width();
    const int h = r.Height();
    const int s = ArrowSize(w, h);
    if (s < 1) {
        return;
    }
    const int half = (s + 1) / 2;
    const bool vertical = direction == TZivDirection::dUp || direction == TZivDirection::dDown;
    const int dx = vertical ? (w - s) / 2 : (w - half) / 2;
    const int dy = vertical ? (h - half) / 2 : (h - s) / 2;
    auto triangle = [&](int shift) -> std::vector<fw::Point> {
        const int x0 = r.Left + dx + shift;
        const int y0 = r.Top + dy + shift;
        switch (direction) {
        case TZivDirection::dUp:
            return {{x0, y0 + half - 1}, {x0 + s - 1, y0 + half - 1}, {x0 + s / 2, y0}};
        case TZivDirection::dDown:
            return {{x0, y0}, {x0 + s - 1, y0}, {x0 + s / 2, y0 + half - 1}};
        case TZivDirection::dRight:
            return {{x0, y0}, {x0, y0 + s - 1}, {x0 + half - 1, y0 + s / 2}};
        case TZivDirection::dLeft:
            return {{x0 + half - 1, y0}, {x0 + half - 1, y0 + s - 1}, {x0, y0 + s / 2}};
        }
        return {};
    };
    auto fill = [&](const std::vector<fw::Point>& points, fw::Color color) {
        canvas.GetPen().SetColor(color);
        canvas.GetBrush().SetColor(color);
        canvas.Polygon(points);
    };
    // The arrow of a pressed button sits one pixel right and down; the other place is cleared.
    fill(triangle(pressed ? 0 : 1), fw::clBtnFace);
    fill(triangle(pressed ? 1 : 0), fw::clBtnText);
}

fw::Color TZivSpinner::BackgroundColor() const {
    const bool star = style_ == TZivSpinnerStyle::stStar || style_ == TZivSpinnerStyle::stPlainStar;
    if (!star) {
        return fw::clBtnFace;
    }
    if (Parent() && dynamic_cast<const fw::Form*>(Parent()) != nullptr) {
        return Parent()->GetColor();
    }
    return GetColor();
}

void TZivSpinner::DrawPolygonStyle(fw::Canvas& canvas, bool redraw, const std::vector<ButtonIndex>& buttons) {
    if (redraw) {
        canvas.GetBrush().SetColor(BackgroundColor());
        canvas.FillRect(ClientRect());
        for (const ButtonIndex index : buttons) {
            DrawPolygonButton(canvas, index, false);
        }
    }
    if (previousState_ != state_) {
        const int previous = ButtonOfState(previousState_);
        if (previous >= 0) {
            DrawPolygonButton(canvas, static_cast<ButtonIndex>(previous), false);
        }
    }
    if (buttonActive_) {
        const int current = ButtonOfState(state_);
        if (current >= 0) {
            DrawPolygonButton(canvas, static_cast<ButtonIndex>(current), true);
        }
    }
}

void TZivSpinner::DrawPolygonButton(fw::Canvas& canvas, ButtonIndex index, bool pressed) {
    const std::vector<fw::Point>& outline = outlines_[index];
    if (outline.size() < 3) {
        return;
    }
    canvas.GetPen().SetColor(fw::clBtnFace);
    canvas.GetBrush().SetColor(fw::clBtnFace);
    canvas.Polygon(outline);
    // The sums of the outline's coordinates: the button's centre is (sx / n, sy / n).
    int sx = 0;
    int sy = 0;
    for (const fw::Point& p : outline) {
        sx += p.X;
        sy += p.Y;
    }
    const int n = static_cast<int>(outline.size());
    const EdgeKinds kinds = EdgeKindsOf(style_);
    for (int i = 0; i < n; ++i) {
        const fw::Point a = outline[i];
        const fw::Point b = outline[(i + 1) % n];
        // The edge's middle against the centre, both scaled by 2n: above or left of it is a lit edge.
        const int mx = (a.X + b.X) * n - 2 * sx;
        const int my = (a.Y + b.Y) * n - 2 * sy;
        scDrawLine(canvas, a, b, pressed, mx + my < 0 ? kinds.lit : kinds.shadowed);
    }
    if (index == biCenter) {
        return;
    }
    static constexpr TZivDirection kDirection[] = {TZivDirection::dUp, TZivDirection::dDown, TZivDirection::dLeft,
                                                   TZivDirection::dRight};
    fw::Rect box = regions_[index] ? regions_[index]->BoundingBox() : fw::Rect{};
    scDrawArrow(canvas, box, pressed, kDirection[index]);
}

void TZivSpinner::scDrawFourWayButton(fw::Canvas& canvas, bool redraw) {
    DrawPolygonStyle(canvas, redraw, {biUp, biDown, biLeft, biRight});
}

void TZivSpinner::scDrawStarButton(fw::Canvas& canvas, bool redraw) {
    DrawPolygonStyle(canvas, redraw, {biUp, biDown, biLeft, biRight, biCenter});
}

void TZivSpinner::scDrawPlainStar(fw::Canvas& canvas, bool redraw) {
    DrawPolygonStyle(canvas, redraw, {biUp, biDown, biLeft, biRight});
}

void TZivSpinner::scDrawDiagonalVertical(fw::Canvas& canvas, bool redraw) {
    DrawPolygonStyle(canvas, redraw, {biUp, biDown});
}

void TZivSpinner::scDrawDiagonalHorizontal(fw::Canvas& canvas, bool redraw) {
    DrawPolygonStyle(canvas, redraw, {biLeft, biRight});
}

void TZivSpinner::scDrawDiagonalFourWay(fw::Canvas& canvas, bool redraw) {
    DrawPolygonStyle(canvas, redraw, {biUp, biDown, biLeft, biRight});
}

void TZivSpinner::scDrawLine(fw::Canvas& canvas, fw::Point p1, fw::Point p2, bool pressed,
                             TZivSpinnerLineType lineType) {
    if (lineType == LT::ltSingle) {
        canvas.GetPen().SetColor(fw::clWindowFrame);
        scPolyline(canvas, {p1, p2});
        return;
    }
    const bool lit = IsLitLine(lineType);
    fw::Color first = fw::clBtnFace;
    fw::Color second = fw::clBtnFace;
    if (!pressed) {
        first = lit ? fw::clBtnHighlight : fw::cl3DDkShadow;
        second = lit ? fw::cl3DLight : fw::clBtnShadow;
    } else if (lit) {
        first = fw::clBtnShadow;
        second = fw::cl3DDkShadow;
    }
    const int inward = lit ? 1 : -1;
    const bool flat = std::abs(p2.X - p1.X) >= std::abs(p2.Y - p1.Y);
    const int dx = flat ? 0 : inward;
    const int dy = flat ? inward : 0;
    canvas.GetPen().SetColor(first);
    scPolyline(canvas, {p1, p2});
    canvas.GetPen().SetColor(second);
    scPolyline(canvas, {{p1.X + dx, p1.Y + dy}, {p2.X + dx, p2.Y + dy}});
}

void TZivSpinner::scPolyline(fw::Canvas& canvas, const std::vector<fw::Point>& points) {
    if (points.empty()) {
        return;
    }
    canvas.Polyline(points);
    // The polyline leaves its last pixel out.
    canvas.SetPixel(points.back().X, points.back().Y, canvas.GetPen().GetColor());
}

} // namespace kx::widgets
