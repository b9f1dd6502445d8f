#include "app/widgets/controls/ZivSpinner.h"

#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/entry/Zivef.h"
#include "framework/Application.h"
#include "framework/Cursors.h"
#include "framework/Edit.h"
#include "framework/FloatFormat.h"
#include "framework/Input.h"
#include "framework/Windows.h"

#include <algorithm>
#include <climits>

namespace kx::widgets {

namespace {

using S = TZivSpinState;

// While nothing is due the hold loops still look again this often, in case the button went up without a
// message saying so.
constexpr uint32_t kIdleWaitMs = 250;

// Signed difference of two tick counts: positive when A comes after B, also across the counter's wrap.
int32_t TickDiff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

} // namespace

TZivSpinner::TZivSpinner(fw::Component* owner) : TZivCustomControl(owner) {
    // The buttons cover the whole control; quick clicks are single clicks, each one a step.
    SetControlStyle((ControlStyle() | fw::csOpaque) & ~fw::csDoubleClicks);
    SetBounds(Left(), Top(), 16, 25);
    SetTabStop(false);
}

TZivSpinner::~TZivSpinner() {
    scDeleteRegions();
}

// ---- Properties ----

void TZivSpinner::SetAcceleration(int32_t value) {
    if (value <= 10) {
        acceleration_ = value;
    }
}

void TZivSpinner::SetFocusedControl(fw::WinControl* value) {
    if (value == focusedControl_) {
        return;
    }
    if (focusedControl_) {
        focusedControl_->RemoveFreeNotification(this);
    }
    focusedControl_ = value;
    if (focusedControl_) {
        focusedControl_->FreeNotification(this);
    }
}

void TZivSpinner::SetShowArrows(bool value) {
    if (value != showArrows_) {
        showArrows_ = value;
        Invalidate();
    }
}

void TZivSpinner::SetStyle(TZivSpinnerStyle value) {
    if (value == style_) {
        return;
    }
    style_ = value;
    if (HandleAllocated()) {
        RecreateWnd();
    }
    if (!Loading()) {
        // Applying the bounds again builds the new style's regions.
        SetBounds(Left(), Top(), Width(), Height());
    }
}

const fw::Region* TZivSpinner::ButtonRegion(TZivSpinState state) const {
    const int index = ButtonOfState(state);
    if (index < 0 || !regions_[index]) {
        return nullptr;
    }
    return &*regions_[index];
}

// ---- Component and window ----

void TZivSpinner::Loaded() {
    TZivCustomControl::Loaded();
    scUpdateSizes();
}

void TZivSpinner::Notification(fw::Component* component, fw::Operation operation) {
    TZivCustomControl::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component != nullptr && component == focusedControl_) {
        focusedControl_ = nullptr;
    }
}

void TZivSpinner::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControl::CreateParams(params);
    // Drawn in one piece over its siblings' edges; never a tab stop of its own (the attached control is).
    params.Style |= fw::WS_CLIPSIBLINGS;
    params.WindowClassStyle &= ~fw::CS_DBLCLKS;
    if (!Designing()) {
        params.Style &= ~fw::WS_TABSTOP;
    }
}

void TZivSpinner::SetBounds(int left, int top, int width, int height) {
    if (Designing() && !Loading()) {
        width = std::max(width, 13);
        height = std::max(height, 13);
    }
    const bool changed = left != Left() || top != Top() || width != Width() || height != Height();
    TZivCustomControl::SetBounds(left, top, width, height);
    if (changed) {
        CalcPoints();
    }
    scUpdateSizes();
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TZivSpinner::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case OM_RECREATEWND:
        RecreateWnd();
        return;
    case fw::WM_GETDLGCODE:
        // Dialog keys pass the spinner by.
        message.Result = fw::DLGC_STATIC;
        return;
    case fw::WM_LBUTTONDOWN:
        WMLButtonDown(message);
        return;
    case fw::WM_LBUTTONUP:
        TZivCustomControl::WndProc(message);
        scDoMouseUp();
        return;
    default:
        break;
    }
    TZivCustomControl::WndProc(message);
}

// ---- Geometry and regions ----

void TZivSpinner::CalcPoints() {
    const int w = Width();
    const int h = Height();
    Points& p = points_;
    p.topLeft = {0, 0};
    p.topRight = {w - 1, 0};
    p.bottomLeft = {0, h - 1};
    p.bottomRight = {w - 1, h - 1};
    p.centre = {w / 2, h / 2};
    p.thirdA = {w / 3, h / 3};
    p.thirdB = {w / 3, 2 * h / 3};
    p.thirdC = {2 * w / 3, h / 3};
    p.thirdD = {2 * w / 3, 2 * h / 3};
    p.topMiddle = {w / 2, 0};
    p.bottomMiddle = {w / 2, h - 1};
    p.leftMiddle = {0, h / 2};
    p.rightMiddle = {w - 1, h / 2};
    p.quarter1 = {w / 4, 0};
    p.quarter2 = {w / 4, h - 1};
    p.quarter3 = {3 * w / 4, 0};
    p.quarter4 = {3 * w / 4, h - 1};
}

void TZivSpinner::scDeleteRegions() {
    for (int i = 0; i < biCount; ++i) {
        regions_[i].reset();
        outlines_[i].clear();
    }
}

void TZivSpinner::SetRegion(ButtonIndex index, const fw::Rect& rect) {
    regions_[index] = fw::Region(rect);
    outlines_[index].clear();
}

void TZivSpinner::SetRegion(ButtonIndex index, const std::vector<fw::Point>& polygon) {
    regions_[index] = fw::Region(polygon);
    outlines_[index] = polygon;
}

void TZivSpinner::scUpdateSizes() {
    scDeleteRegions();
    switch (style_) {
    case TZivSpinnerStyle::stNormalVertical:
    case TZivSpinnerStyle::stNormalHorizontal:
        scUpdateNormalSizes();
        break;
    case TZivSpinnerStyle::stFourWay:
        scUpdateFourWaySizes();
        break;
    case TZivSpinnerStyle::stStar:
        scUpdateStarSizes();
        break;
    case TZivSpinnerStyle::stDiagonalVertical:
        scUpdateDiagonalVerticalSizes();
        break;
    case TZivSpinnerStyle::stDiagonalHorizontal:
        scUpdateDiagonalHorizontalSizes();
        break;
    case TZivSpinnerStyle::stDiagonalFourWay:
        scUpdateDiagonalFourWaySizes();
        break;
    case TZivSpinnerStyle::stPlainStar:
        scUpdatePlainStarSizes();
        break;
    }
}

void TZivSpinner::scUpdateNormalSizes() {
    const int w = Width();
    const int h = Height();
    if (style_ == TZivSpinnerStyle::stNormalVertical) {
        SetRegion(biUp, fw::Rect{0, 0, w - 1, (h - 1) / 2});
        SetRegion(biDown, fw::Rect{0, (h - 1) / 2, w - 1, h - 1});
    } else {
        // The up region is the right button, the down region the left one.
        SetRegion(biUp, fw::Rect{(w - 1) / 2, 0, w - 1, h - 1});
        SetRegion(biDown, fw::Rect{0, 0, (w - 1) / 2, h - 1});
    }
}

void TZivSpinner::scUpdateFourWaySizes() {
    const Points& p = points_;
    SetRegion(biUp, {p.topLeft, p.topRight, p.centre});
    SetRegion(biDown, {p.bottomLeft, p.centre, p.bottomRight});
    SetRegion(biLeft, {p.topLeft, p.centre, p.bottomLeft});
    SetRegion(biRight, {p.topRight, p.bottomRight, p.centre});
}

void TZivSpinner::scUpdateStarSizes() {
    const Points& p = points_;
    SetRegion(biUp, {p.topMiddle, p.thirdC, p.thirdA});
    SetRegion(biDown, {p.bottomMiddle, p.thirdB, p.thirdD});
    SetRegion(biLeft, {p.leftMiddle, p.thirdA, p.thirdB});
    SetRegion(biRight, {p.rightMiddle, p.thirdD, p.thirdC});
    SetRegion(biCenter, {p.thirdA, p.thirdC, p.thirdD, p.thirdB});
}

void TZivSpinner::scUpdateDiagonalVerticalSizes() {
    const Points& p = points_;
    SetRegion(biUp, {p.topLeft, p.topRight, p.bottomLeft});
    SetRegion(biDown, {p.bottomLeft, p.topRight, p.bottomRight});
}

void TZivSpinner::scUpdateDiagonalHorizontalSizes() {
    const Points& p = points_;
    SetRegion(biLeft, {p.topLeft, p.topRight, p.bottomLeft});
    SetRegion(biRight, {p.bottomLeft, p.topRight, p.bottomRight});
}

void TZivSpinner::scUpdateDiagonalFourWaySizes() {
    const Points& p = points_;
    SetRegion(biUp, {p.quarter1, p.quarter3, p.quarter2});
    SetRegion(biDown, {p.quarter3, p.quarter4, p.quarter2});
    SetRegion(biLeft, {p.topLeft, p.quarter1, p.quarter2, p.bottomLeft});
    SetRegion(biRight, {p.quarter3, p.topRight, p.bottomRight, p.quarter4});
}

void TZivSpinner::scUpdatePlainStarSizes() {
    const Points& p = points_;
    SetRegion(biUp, {p.topMiddle, p.thirdC, p.centre, p.thirdA});
    SetRegion(biDown, {p.thirdB, p.centre, p.thirdD, p.bottomMiddle});
    SetRegion(biLeft, {p.leftMiddle, p.thirdA, p.centre, p.thirdB});
    SetRegion(biRight, {p.thirdC, p.rightMiddle, p.thirdD, p.centre});
}

int TZivSpinner::ButtonOfState(TZivSpinState state) {
    switch (state) {
    case S::ssUpBtn:
        return biUp;
    case S::ssDownBtn:
        return biDown;
    case S::ssLeftBtn:
        return biLeft;
    case S::ssRightBtn:
        return biRight;
    case S::ssCenterBtn:
        return biCenter;
    default:
        return -1;
    }
}

void TZivSpinner::scInvalidateButton(TZivSpinState state) {
    if (state == S::ssNone || state == S::ssNormal || !HandleAllocated()) {
        return;
    }
    const int index = ButtonOfState(state);
    if (index >= 0 && regions_[index]) {
        fw::InvalidateRgn(Handle(), *regions_[index]);
    } else {
        Invalidate();
    }
}

// ---- Hit test, press and hold ----

TZivSpinState TZivSpinner::scCheckMousePos() const {
    const fw::Point p = ScreenToClient(fw::GetCursorPos());
    if (!ClientRect().Contains(p)) {
        return S::ssNone;
    }
    if ((ControlState() & fw::csClicked) == 0) {
        return S::ssNormal;
    }
    const bool horizontal = style_ == TZivSpinnerStyle::stNormalHorizontal;
    if (regions_[biUp] && regions_[biUp]->Contains(p)) {
        return horizontal ? S::ssRightBtn : S::ssUpBtn;
    }
    if (regions_[biDown] && regions_[biDown]->Contains(p)) {
        return horizontal ? S::ssLeftBtn : S::ssDownBtn;
    }
    if (regions_[biLeft] && regions_[biLeft]->Contains(p)) {
        return S::ssLeftBtn;
    }
    if (regions_[biRight] && regions_[biRight]->Contains(p)) {
        return S::ssRightBtn;
    }
    if (regions_[biCenter] && regions_[biCenter]->Contains(p)) {
        return S::ssCenterBtn;
    }
    return S::ssNormal;
}

void TZivSpinner::WMLButtonDown(fw::Message& message) {
    // A disabled spinner takes no press, even when its window is handed one.
    if (!Enabled()) {
        return;
    }
    TZivCustomControl::WndProc(message);
    const bool clickedAtPress = (ControlState() & fw::csClicked) != 0;
    if (focusedControl_) {
        if (!focusedControl_->Focused()) {
            // Taking the focus first lets the control that has it refuse to let go (an entry field holding
            // an invalid value): then the press ends here.
            if (CanFocus()) {
                SetFocus();
            }
            fw::ProcessMessages();
            if (!Focused()) {
                return;
            }
        }
        if (!focusedControl_->Focused() && focusedControl_->CanFocus()) {
            focusedControl_->SetFocus();
        }
    }
    // When the press and its release came queued together, the release has been handled while the focus
    // moved, and the press is no longer in the clicked state the hit test asks for. It is still a click on
    // the button under it, so it takes its step as any quick click does.
    const bool releasedMeanwhile = clickedAtPress && (ControlState() & fw::csClicked) == 0;
    if (releasedMeanwhile) {
        SetControlState(ControlState() | fw::csClicked);
    }
    const fw::Point p = fw::PointFromLParam(message.LParam);
    try {
        scDoMouseDown(p.X, p.Y);
    } catch (...) {
        if (releasedMeanwhile) {
            SetControlState(ControlState() & ~fw::csClicked);
        }
        scDoMouseUp();
        throw;
    }
    if (releasedMeanwhile) {
        SetControlState(ControlState() & ~fw::csClicked);
    }
}

void TZivSpinner::scDoMouseDown(int, int) {
    previousState_ = state_;
    state_ = scCheckMousePos();
    buttonActive_ = true;
    scInvalidateButton(previousState_);
    scInvalidateButton(state_);
    repeatCount_ = 0;
    primaryButtonKey_ = GetLeftButton();
    // Just passed, so that the first step comes at once.
    nextStepTime_ = fw::GetTickCount() - 1;
    scDoAutoRepeat();
}

bool TZivSpinner::ButtonHeld() const {
    return fw::GetAsyncKeyState(primaryButtonKey_) < 0;
}

bool TZivSpinner::CanStep() const {
    return OnClick || dynamic_cast<TZivBaseEntryField*>(focusedControl_) != nullptr ||
           dynamic_cast<fw::CustomEdit*>(focusedControl_) != nullptr;
}

void TZivSpinner::scDoAutoRepeat() {
    DoOnClick(state_);
    if (state_ == S::ssCenterBtn || !autoRepeat_) {
        // One step only: wait for the release.
        for (;;) {
            fw::ProcessMessages();
            if (!ButtonHeld()) {
                break;
            }
            fw::WaitMessage(kIdleWaitMs);
        }
        scDoMouseUp();
        return;
    }
    do {
        const uint32_t passStart = fw::GetTickCount();
        DoOnClick(state_);
        fw::ProcessMessages();
        WaitForNextPass(passStart);
        const TZivSpinState s = scCheckMousePos();
        if (s != state_) {
            previousState_ = state_;
            // The centre button never repeats: moving onto it while held pauses the steps.
            state_ = s == S::ssCenterBtn ? S::ssNormal : s;
            buttonActive_ = state_ >= S::ssUpBtn && state_ <= S::ssCenterBtn;
            scInvalidateButton(previousState_);
            scInvalidateButton(state_);
        }
    } while (ButtonHeld());
    scDoMouseUp();
}

void TZivSpinner::WaitForNextPass(uint32_t passStart) {
    bool inputCame = false;
    for (;;) {
        if (!ButtonHeld()) {
            return;
        }
        const uint32_t now = fw::GetTickCount();
        const int64_t untilFloor = int64_t{kMinPassMs} - TickDiff(now, passStart);
        // A step is due once the tick count is past the step time.
        const int64_t untilStep =
            buttonActive_ && CanStep() ? int64_t{TickDiff(nextStepTime_, now)} + 1 : int64_t{INT32_MAX};
        if (untilFloor <= 0 && (untilStep <= 0 || inputCame)) {
            return;
        }
        const int64_t wait = std::clamp<int64_t>(std::max(untilFloor, untilStep), 1, kIdleWaitMs);
        if (fw::WaitMessage(static_cast<uint32_t>(wait))) {
            inputCame = true;
        }
    }
}

void TZivSpinner::scDoMouseUp() {
    previousState_ = state_;
    state_ = S::ssNormal;
    buttonActive_ = false;
    scInvalidateButton(previousState_);
    scInvalidateButton(state_);
    if (HandleAllocated()) {
        scDrawButton(false);
    }
}

void TZivSpinner::DoOnClick(TZivSpinState state) {
    if (!CanStep() || !buttonActive_) {
        return;
    }
    const uint32_t now = fw::GetTickCount();
    if (TickDiff(now, nextStepTime_) <= 0) {
        return;
    }
    if (auto* field = dynamic_cast<TZivBaseEntryField*>(focusedControl_)) {
        switch (state) {
        case S::ssUpBtn:
            field->IncreaseValue(wrapMode_, delta_);
            break;
        case S::ssDownBtn:
            field->DecreaseValue(wrapMode_, delta_);
            break;
        case S::ssLeftBtn:
            field->MoveCaret(-1);
            break;
        case S::ssRightBtn:
            field->MoveCaret(1);
            break;
        default:
            break;
        }
    } else if (auto* edit = dynamic_cast<fw::CustomEdit*>(focusedControl_)) {
        long double value = 0;
        // Text that is no number is left as it is.
        if ((state == S::ssUpBtn || state == S::ssDownBtn) && fw::TryStrToFloat(edit->Text(), value)) {
            value += state == S::ssUpBtn ? delta_ : -delta_;
            edit->SetText(fw::FloatToStr(value));
        }
    }
    if (OnClick) {
        OnClick(this, state, delta_, wrapMode_);
    }
    // Each step comes Acceleration × 10 ms sooner than the one before. Once the wait is used up every pass
    // steps; an offset below -1 would step no sooner, so it is kept there and the sum cannot overflow.
    const int64_t offset =
        std::max<int64_t>(int64_t{delayTime_} - int64_t{acceleration_} * 10 * int64_t{repeatCount_}, -1);
    nextStepTime_ = now + static_cast<uint32_t>(std::min<int64_t>(offset, INT32_MAX));
    if (repeatCount_ < INT32_MAX) {
        ++repeatCount_;
    }
}

} // namespace kx::widgets
