/*
 * Sizes and draws a caption and passes its accelerator on to another control. Changes of caption,
 * font or accelerator display lead to AdjustBounds, which measures with the same TextFlags that
 * Paint draws with, so the measured and the drawn text agree.
 */
#include "framework/Label.h"

#include "framework/PainterCanvas.h"
#include "framework/WinControl.h"

namespace kx::fw {

Label::Label(Component* owner) : GraphicControl(owner) {
    SetControlStyle(ControlStyle() | csOpaque);
    SetBounds(0, 0, 65, 17);
}

Label::~Label() = default;

void Label::SetAutoSize(bool autoSize) {
    if (autoSize != autoSize_) {
        autoSize_ = autoSize;
        AdjustBounds();
    }
}

void Label::SetTransparent(bool transparent) {
    if (transparent != transparent_) {
        transparent_ = transparent;
        // An opaque control promises to cover its whole area, which holds only while Paint fills
        // the background, so the style flag must change together with transparent_.
        SetControlStyle(transparent ? ControlStyle() & ~csOpaque : ControlStyle() | csOpaque);
        Invalidate();
    }
}

void Label::SetShowAccelChar(bool showAccelChar) {
    if (showAccelChar != showAccelChar_) {
        showAccelChar_ = showAccelChar;
        AdjustBounds();
        Invalidate();
    }
}

void Label::SetFocusControl(WinControl* control) {
    if (control == focusControl_) {
        return;
    }
    // The old control's notification is dropped before the pointer is replaced; the new one's lets
    // Notification clear the pointer when that control goes away.
    if (focusControl_) {
        RemoveFreeNotification(focusControl_);
    }
    focusControl_ = control;
    if (control) {
        FreeNotification(control);
    }
}

void Label::Notification(Component* component, Operation operation) {
    GraphicControl::Notification(component, operation);
    if (operation == Operation::opRemove && component == focusControl_) {
        focusControl_ = nullptr;
    }
}

void Label::Loaded() {
    GraphicControl::Loaded();
    // AdjustBounds does nothing during loading, so the size is worked out here from the caption
    // and font that were loaded.
    AdjustBounds();
}

uint32_t Label::TextFlags() const {
    return DT_LEFT | (showAccelChar_ ? 0 : DT_NOPREFIX);
}

void Label::AdjustBounds() {
    if (!autoSize_ || Loading()) {
        return;
    }
    PainterCanvas measure;
    measure.SetFont(GetFont());
    // DT_CALCRECT makes DrawText grow this rectangle to fit the text instead of drawing it, hence
    // the zero height.
    Rect r{0, 0, Width(), 0};
    measure.DrawText(Caption(), r, TextFlags() | DT_CALCRECT);
    SetBounds(Left(), Top(), r.Width(), r.Height());
}

void Label::Paint() {
    Canvas* canvas = GetCanvas();
    if (!canvas) {
        return;
    }
    const Rect client = ClientRect();
    if (!transparent_) {
        canvas->GetBrush().SetColor(GetColor());
        canvas->FillRect(client);
    }
    canvas->SetFont(GetFont());
    canvas->SetBkMode(TRANSPARENT);
    canvas->SetTextColor(Enabled() ? GetFont().GetColor() : clGrayText);
    Rect r = client;
    canvas->DrawText(Caption(), r, TextFlags());
}

void Label::WndProc(Message& message) {
    switch (message.Msg) {
    case CM_DIALOGCHAR:
        // The key is consumed only when all these conditions hold; otherwise it goes on to the
        // inherited handler with Result untouched.
        if (focusControl_ && Enabled() && showAccelChar_ && IsAccel(static_cast<char>(message.WParam), Caption()) &&
            focusControl_->CanFocus()) {
            focusControl_->SetFocus();
            message.Result = 1;
            return;
        }
        break;
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        AdjustBounds();
        break;
    default:
        break;
    }
    GraphicControl::WndProc(message);
}

} // namespace kx::fw
