/*
 * Draws the calculator's face and its keys, and the line that marks a sizing position. Paint fills
 * the background, sets the edge of the display panel and walks through the keys, choosing a
 * caption colour for each and leaving the drawing to cDrawCalcButton. The look follows state set
 * elsewhere: the engine's memory, the pressed key and the focus, so a change to one of these shows
 * only after a repaint. DrawSizingLine works apart from Paint and relies on being called twice at
 * one position.
 */
#include "app/widgets/controls/ZivCalculator.h"

#include "framework/ButtonFace.h"
#include "framework/Canvas.h"

namespace kx::widgets {

namespace {

using B = TZivCalculatorButton;

} // namespace

void TZivCustomCalculator::Paint() {
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(fw::clBtnFace);
    canvas.FillRect(ClientRect());

    if (Ctl3D()) {
        panel_->SetBevelOuter(fw::PanelBevel::bvLowered);
        panel_->SetBorderStyle(fw::BorderStyle::bsNone);
    } else {
        panel_->SetBevelOuter(fw::PanelBevel::bvNone);
        panel_->SetBorderStyle(fw::BorderStyle::bsSingle);
    }

    const TZivCalcColors& c = *colors_;
    const bool memoryEmpty = engine_->Memory() == 0;
    // The loop runs over the enum's values, so a key is drawn only if its value lies from cbTape
    // to cbDadSub.
    for (int b = static_cast<int>(B::cbTape); b <= static_cast<int>(B::cbDadSub); ++b) {
        const auto button = static_cast<B>(b);
        fw::Color color = c.NumberButtons();
        switch (button) {
        case B::cbDadClear:
        // Clear and recall have nothing to work on while the memory is 0, so they alone take the
        // disabled colour; store, add and subtract stay usable.
        case B::cbDadRecall:
            color = memoryEmpty ? c.DisabledMemoryButtons() : c.MemoryButtons();
            break;
        case B::cbDadStore:
        case B::cbDadAdd:
        case B::cbDadSub:
            color = c.MemoryButtons();
            break;
        case B::cbTape:
        case B::cbBack:
        case B::cbClearEntry:
        case B::cbClear:
            color = c.EditButtons();
            break;
        case B::cbAdd:
        case B::cbSub:
        case B::cbMul:
        case B::cbDiv:
        case B::cbEqual:
            color = c.OperatorButtons();
            break;
        case B::cbInvert:
        case B::cbChangeSign:
        case B::cbPercent:
        case B::cbSqrt:
            color = c.FunctionButtons();
            break;
        default:
            color = c.NumberButtons();
            break;
        }
        cDrawCalcButton(button, color);
    }
}

void TZivCustomCalculator::cDrawCalcButton(TZivCalculatorButton button, fw::Color captionColor) {
    const TZivButtonInfo& info = buttons_.at(static_cast<size_t>(button));
    if (!info.visible) {
        return;
    }
    fw::Canvas& canvas = GetCanvas();
    fw::Rect face =
        fw::DrawButtonFace(canvas, info.position, 1, fw::ButtonStyle::bsNew, false, button == pressedButton_, false);
    canvas.SetFont(GetFont());
    canvas.GetFont().SetColor(captionColor);
    // A clear brush keeps the text from painting a box over the key face. It is set back to solid
    // afterwards because the next key uses the same canvas.
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsClear);
    canvas.DrawText(info.caption, face, fw::DT_CENTER | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX);
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    if (Focused() && info.caption == "=") {
        cDrawFocusState();
    }
}

void TZivCustomCalculator::cDrawFocusState() {
    const fw::Rect& r = buttons_.at(static_cast<size_t>(B::cbEqual)).position;
    fw::Canvas& canvas = GetCanvas();
    canvas.GetBrush().SetColor(fw::clBtnFace);
    canvas.DrawFocusRect(fw::Rect{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3});
}

void TZivCustomCalculator::DrawSizingLine() {
    // A dotted black line in exclusive-or mode: the black dots leave the picture as it is and the gaps
    // between them (the white background of a dotted pen) invert it. So every other pixel of the row is
    // inverted, and drawing the line again at the same place restores it.
    fw::Canvas& canvas = GetCanvas();
    fw::Pen saved;
    saved.Assign(canvas.GetPen());
    canvas.GetPen().SetColor(fw::clWhite);
    canvas.GetPen().SetWidth(1);
    canvas.GetPen().SetStyle(fw::PenStyle::psSolid);
    canvas.GetPen().SetMode(fw::PenMode::pmXor);
    // LineTo leaves out its end point, so each step inverts one pixel: a width of 6 gives x = 1, 3
    // and 5.
    for (int x = 1; x < ClientWidth(); x += 2) {
        canvas.MoveTo(x, sizingPos_);
        canvas.LineTo(x + 1, sizingPos_);
    }
    // Without this the canvas would keep the exclusive-or pen, and later lines would invert the
    // picture.
    canvas.SetPen(saved);
}

} // namespace kx::widgets
