#include "app/widgets/controls/ZivSlider.h"

#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "framework/ButtonFace.h"
#include "framework/SystemMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kx::widgets {

namespace {

constexpr uint16_t kParameterInvalidString = 30188;
constexpr uint16_t kMaxNotAboveMinString = 30336;

// The thumb is this share of the track's length, odd, and never shorter than the smallest thumb.
constexpr double kThumbShare = 0.08;
constexpr int kSmallestThumb = 7;
// The focus rectangle stands this far outside the thumb's face.
constexpr int kFocusMargin = 3;

// Values stored in the slider must be finite numbers: every position and pixel is worked out from them.
void RequireFinite(double value) {
    if (!std::isfinite(value)) {
        throw EZivException(GetZivStr(kParameterInvalidString));
    }
}

// Round to nearest with halves to even (the default rounding mode), as the slider rounds everywhere.
double RoundHalfEven(double value) {
    return std::nearbyint(value);
}

// A rounded pixel offset. Values far outside any window (a position left outside a narrowed range, a
// tiny range) are held well inside the integer range so that the drawing stays defined.
int ToPixel(double value) {
    constexpr double kLimit = 1 << 20;
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(RoundHalfEven(value), -kLimit, kLimit));
}

constexpr fw::ShiftState kModifierKeys = fw::ssShift | fw::ssCtrl | fw::ssAlt;

} // namespace

TZivCustomSlider::TZivCustomSlider(fw::Component* owner) : TZivCustomSlider(owner, false) {}

TZivCustomSlider::TZivCustomSlider(fw::Component* owner, bool popup) : TZivCustomControl(owner), popup_(popup) {
    uint32_t style = ControlStyle() | fw::csOpaque;
    if (!fw::NewStyleControls()) {
        style |= fw::csFramed;
    }
    // Every press is a plain press at run time: quick clicks beside the thumb each take a step.
    if (!Designing()) {
        style &= ~fw::csDoubleClicks;
    }
    // A popup slider is a transient picker: it holds no mouse capture of its own.
    if (popup_) {
        style &= ~(fw::csCaptureMouse | fw::csDoubleClicks);
    }
    SetControlStyle(style);
    // The slider keeps its own colour (the window colour) whatever its parent's.
    SetParentColor(false);
    SetColor(fw::clWindow);
    SetBounds(Left(), Top(), 150, 20);
}

TZivCustomSlider::~TZivCustomSlider() = default;

void TZivCustomSlider::SetBorderStyle(fw::BorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

void TZivCustomSlider::SetDrawMarks(bool value) {
    if (value != drawMarks_) {
        drawMarks_ = value;
        Repaint();
    }
}

void TZivCustomSlider::SetMarkColor(fw::Color value) {
    if (value != markColor_) {
        markColor_ = value;
        Repaint();
    }
}

void TZivCustomSlider::SetRangeHi(double value) {
    RequireFinite(value);
    if (value == max_) {
        return;
    }
    // While a form loads, Max may be read before Min: the pair is only checked outside loading.
    if (!Loading() && value <= min_) {
        throw EZivException(GetZivStr(kMaxNotAboveMinString));
    }
    max_ = value;
    Repaint();
}

void TZivCustomSlider::SetRangeLo(double value) {
    RequireFinite(value);
    if (value == min_) {
        return;
    }
    if (!Loading() && value >= max_) {
        throw EZivException(GetZivStr(kMaxNotAboveMinString));
    }
    min_ = value;
    Repaint();
}

void TZivCustomSlider::SetMinMarkSpacing(int32_t value) {
    if (value != minMarkSpacing_ && value >= 1) {
        minMarkSpacing_ = value;
        Repaint();
    }
}

void TZivCustomSlider::SetOrientation(TZivSliderOrientation value) {
    if (value == orientation_) {
        return;
    }
    orientation_ = value;
    if (!Loading()) {
        SetBounds(Left(), Top(), Height(), Width());
    }
    Repaint();
}

void TZivCustomSlider::SetPosition(double value) {
    RequireFinite(value);
    if (value == position_) {
        return;
    }
    double rounded = slRoundToStep(value);
    if (rounded > max_) {
        rounded = max_;
    }
    if (rounded < min_) {
        rounded = min_;
    }
    position_ = rounded;
    Repaint();
    DoOnChange();
}

void TZivCustomSlider::SetStep(double value) {
    RequireFinite(value);
    if (value == step_) {
        return;
    }
    // Positions are divided by the step: 0 would leave them undefined.
    step_ = value == 0.0 ? 1.0 : value;
    Repaint();
}

void TZivCustomSlider::SetBounds(int left, int top, int width, int height) {
    TZivCustomControl::SetBounds(left, top, width, height);
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TZivCustomSlider::DoOnChange() {
    if (OnChange) {
        OnChange(this);
    }
}

double TZivCustomSlider::slRoundToStep(double value) const {
    const double rounded = RoundHalfEven(value / step_) * step_;
    // A step so small that the quotient leaves the double range is finer than any value can tell apart:
    // the value itself is then as near a multiple of it as there is.
    return std::isfinite(rounded) ? rounded : value;
}

void TZivCustomSlider::slMoveBy(double delta) {
    const double value = position_ + delta;
    if (std::isfinite(value)) {
        SetPosition(value);
    }
}

int TZivCustomSlider::slTrackLength() const {
    return Horizontal() ? ClientWidth() : ClientHeight();
}

int TZivCustomSlider::slThumbSize(int length) {
    int size = static_cast<int>(length * kThumbShare);
    if (size % 2 == 0) {
        ++size;
    }
    return std::max(size, kSmallestThumb);
}

void TZivCustomSlider::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControl::CreateParams(params);
    const bool single = borderStyle_ == fw::BorderStyle::bsSingle;
    BorderParams(params, single, popup_, fw::NewStyleControls() && Ctl3D() && single);
}

void TZivCustomSlider::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_ERASEBKGND:
        // The paint covers the whole client area.
        message.Result = 1;
        return;
    case fw::WM_GETDLGCODE:
        TZivCustomControl::WndProc(message);
        if (Designing()) {
            message.Result = fw::DLGC_STATIC;
        } else if (popup_) {
            message.Result = fw::DLGC_WANTARROWS | fw::DLGC_WANTALLKEYS;
        } else {
            message.Result |= fw::DLGC_WANTARROWS;
        }
        return;
    case fw::CM_ENTER:
        TZivCustomControl::WndProc(message);
        Invalidate();
        return;
    case fw::CM_EXIT:
        TZivCustomControl::WndProc(message);
        dragging_ = false;
        Invalidate();
        return;
    case fw::WM_KILLFOCUS:
        TZivCustomControl::WndProc(message);
        Invalidate();
        return;
    case fw::CM_CTL3DCHANGED:
        TZivCustomControl::WndProc(message);
        if (HandleAllocated() && !Loading() && fw::NewStyleControls() && borderStyle_ == fw::BorderStyle::bsSingle) {
            RecreateWnd();
        }
        Invalidate();
        return;
    default:
        TZivCustomControl::WndProc(message);
        return;
    }
}

void TZivCustomSlider::KeyDown(uint16_t& key, fw::ShiftState shift) {
    TZivCustomControl::KeyDown(key, shift);
    if ((shift & kModifierKeys) != 0) {
        return;
    }
    switch (key) {
    case fw::VK_END:
        SetPosition(max_);
        break;
    case fw::VK_HOME:
        SetPosition(min_);
        break;
    case fw::VK_LEFT:
        if (Horizontal()) {
            slMoveBy(-step_);
        }
        break;
    case fw::VK_RIGHT:
        if (Horizontal()) {
            slMoveBy(step_);
        }
        break;
    case fw::VK_UP:
        if (!Horizontal()) {
            slMoveBy(step_);
        }
        break;
    case fw::VK_DOWN:
        if (!Horizontal()) {
            slMoveBy(-step_);
        }
        break;
    default:
        break;
    }
}

void TZivCustomSlider::KeyPress(char& key) {
    TZivCustomControl::KeyPress(key);
    if (key == '+') {
        slMoveBy(step_);
    } else if (key == '-') {
        slMoveBy(-step_);
    }
}

void TZivCustomSlider::DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos) {
    TZivCustomControl::DoOnMouseWheel(shift, delta, xPos, yPos);
    // A notch away from the user moves toward Max, as the Right and Up keys do.
    uint16_t key = 0;
    if (Horizontal()) {
        key = delta >= 0 ? fw::VK_RIGHT : fw::VK_LEFT;
    } else {
        key = delta >= 0 ? fw::VK_UP : fw::VK_DOWN;
    }
    KeyDown(key, 0);
}

void TZivCustomSlider::MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    if (!popup_) {
        if (CanFocus() && !Focused()) {
            SetFocus();
        }
        TZivCustomControl::MouseDown(button, shift, x, y);
    }
    const fw::Point p{x, y};
    if (thumbRect_.Contains(p)) {
        // A track no longer than the thumb leaves the thumb nowhere to go: there is nothing to drag.
        if (slTrackLength() - 1 - thumbSize_ > 0) {
            dragging_ = true;
            // Measured from the thumb's outer edge, where the drag formula puts it, not from the face
            // inside its outline and bevel: a press that does not move leaves the value as it was.
            dragOffset_ = Horizontal() ? x - thumbOffset_ : (ClientHeight() - thumbOffset_) - y;
        }
    } else if (ClientRect().Contains(p)) {
        if (Horizontal()) {
            if (x >= thumbRect_.Right) {
                slMoveBy(step_);
            } else if (x < thumbRect_.Left) {
                slMoveBy(-step_);
            }
        } else {
            if (y < thumbRect_.Top) {
                slMoveBy(step_);
            } else if (y >= thumbRect_.Bottom) {
                slMoveBy(-step_);
            }
        }
    }
    Repaint();
}

void TZivCustomSlider::MouseMove(fw::ShiftState shift, int x, int y) {
    if (!popup_) {
        TZivCustomControl::MouseMove(shift, x, y);
    }
    if (!dragging_) {
        return;
    }
    const int length = slTrackLength();
    const int span = length - 1 - thumbSize_;
    if (span <= 0) {
        return;
    }
    int p = Horizontal() ? x - dragOffset_ : (ClientHeight() - y) - dragOffset_;
    p = std::clamp(p, 0, length - thumbSize_);
    const double value = (max_ - min_) / span * p + min_;
    if (std::isfinite(value)) {
        SetPosition(slRoundToStep(value));
    }
    Repaint();
}

void TZivCustomSlider::MouseUp(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    if (!popup_) {
        TZivCustomControl::MouseUp(button, shift, x, y);
    }
    dragging_ = false;
    Repaint();
}

void TZivCustomSlider::Paint() {
    const fw::Rect client = ClientRect();
    const int clientWidth = client.Width();
    const int clientHeight = client.Height();
    if (bitmap_ && (bitmap_->Width() != clientWidth || bitmap_->Height() != clientHeight)) {
        bitmap_.reset();
    }
    if (!bitmap_) {
        bitmap_ = std::make_unique<fw::Bitmap>(std::max(clientWidth, 1), std::max(clientHeight, 1));
    }
    fw::Canvas& canvas = bitmap_->GetCanvas();

    const int length = slTrackLength();
    thumbSize_ = slThumbSize(length);
    const double range = max_ - min_;
    canvas.GetPen().SetColor(markColor_);
    canvas.GetBrush().SetColor(GetColor());
    canvas.FillRect(client);

    // The thumb travels over the track's length less its own; a track too short for that keeps it at 0.
    const int span = std::max(length - 1 - thumbSize_, 0);
    int t = 0;
    if (span > 0 && range > 0) {
        t = ToPixel((position_ - min_) / range * span);
    }
    thumbOffset_ = t;
    fw::Rect thumb;
    if (Horizontal()) {
        thumb = {t, clientHeight / 2, t + thumbSize_, clientHeight};
    } else {
        thumb = {clientWidth / 2, clientHeight - t - thumbSize_, clientWidth, clientHeight - t};
    }
    const bool focused = Focused();
    thumbRect_ = fw::DrawButtonFace(canvas, thumb, 1, fw::ButtonStyle::bsNew, true, dragging_, focused);

    // The pointer line marks the value on the thumb.
    canvas.GetPen().SetColor(markColor_);
    const fw::Rect& face = thumbRect_;
    if (Horizontal()) {
        const int x = t + face.Width() / 2;
        canvas.MoveTo(x, face.Top);
        canvas.LineTo(x, face.Top + face.Height() / 2);
    } else {
        const int y = clientHeight - t - 1 - face.Height() / 2;
        canvas.MoveTo(clientWidth / 2, y);
        canvas.LineTo(clientWidth / 2 + face.Width() / 2, y);
    }

    if (drawMarks_) {
        slDrawMarks(canvas, length, thumbSize_, span);
    }
    if (focused) {
        canvas.DrawFocusRect(thumbRect_.Inflated(kFocusMargin, kFocusMargin));
    }
    GetCanvas().CopyRect(client, canvas, client);
}

void TZivCustomSlider::slDrawMarks(fw::Canvas& canvas, int length, int thumbSize, int span) {
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    const double range = max_ - min_;
    const int half = thumbSize / 2;
    const int fitting = std::max((length - half) / minMarkSpacing_, 0);
    auto mark = [&](int offset) {
        if (Horizontal()) {
            canvas.MoveTo(offset, 0);
            canvas.LineTo(offset, clientHeight / 4);
        } else {
            canvas.MoveTo(0, clientHeight - offset);
            canvas.LineTo(clientWidth / 4, clientHeight - offset);
        }
    };
    // The count of steps is compared as a double: a tiny step would overflow any integer. A negative step
    // counts by its size, so that its marks run from Min up as well instead of never reaching Max.
    const double steps = std::trunc(range / std::fabs(step_));
    if (!(steps <= fitting)) {
        for (int i = 0; i < fitting; ++i) {
            mark(half + i * minMarkSpacing_);
        }
        return;
    }
    if (range <= 0) {
        return;
    }
    // One mark per step. The values are counted rather than summed, so that a step too small to change a
    // large value cannot keep the loop from ending.
    const int count = static_cast<int>(steps);
    for (int i = 0; i <= count; ++i) {
        const double v = min_ + i * std::fabs(step_);
        if (v > max_) {
            break;
        }
        mark(ToPixel((v - min_) / range * span) + half);
    }
}

} // namespace kx::widgets
