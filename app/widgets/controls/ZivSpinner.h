#pragma once

#include "app/widgets/base/ZivCustomControl.h"
#include "framework/Region.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The spinner: a small control divided into two, four or five buttons (up, down, left, right and a
// centre button, by style). Pressing a button steps the attached control (an entry field of the set or a
// plain edit) and raises OnClick; holding it repeats the step after DelayTime and then faster and faster,
// by Acceleration × 10 ms less after each step.
//
// The hold runs inside the press message as a loop that lets other messages run. Between its passes it
// sleeps until input arrives or the next step is due, and it makes at most one pass per kMinPassMs even
// when a step is due on every pass, so holding a button never takes a whole core. Step times are tick
// counts compared by their signed 32-bit difference, so a press held across the tick counter's wrap steps
// as any other.
namespace kx::widgets {

enum class TZivSpinnerStyle : uint8_t {
    stNormalVertical,
    stNormalHorizontal,
    stFourWay,
    stStar,
    stDiagonalVertical,
    stDiagonalHorizontal,
    stDiagonalFourWay,
    stPlainStar
};

// ssNone: the pointer is outside the control; ssNormal: no button is pressed; the others: that button.
enum class TZivSpinState : uint8_t { ssNone, ssNormal, ssUpBtn, ssDownBtn, ssLeftBtn, ssRightBtn, ssCenterBtn };

enum class TZivDirection : uint8_t { dUp, dDown, dRight, dLeft };

// The kinds of edge line the polygon styles draw (see ZivSpinnerPaint.cpp for their look).
enum class TZivSpinnerLineType : uint8_t {
    ltSingle,
    ltTopBevel,
    ltBottomBevel,
    ltTopSlice,
    ltBottomSlice,
    ltTopSliceSquare,
    ltBottomSliceSquare,
    ltDiagTopBevel,
    ltDiagBottomBevel,
    ltStarLine0,
    ltStarLine1,
    ltStarLine2,
    ltStarLine3,
    ltStarLine4,
    ltStarLine5
};

// Sender, the button stepped, the step and whether the value wraps at its limits.
using TSpinClickEvent = std::function<void(fw::Object* sender, TZivSpinState state, double delta, bool wrap)>;

class TZivSpinner : public TZivCustomControl {
public:
    // The least time between two passes of the hold loop, in milliseconds.
    static constexpr uint32_t kMinPassMs = 10;

    explicit TZivSpinner(fw::Component* owner);
    ~TZivSpinner() override;

    int32_t Acceleration() const { return acceleration_; }
    // Values above 10 are ignored.
    void SetAcceleration(int32_t value);
    bool AutoRepeat() const { return autoRepeat_; }
    void SetAutoRepeat(bool value) { autoRepeat_ = value; }
    double Delta() const { return delta_; }
    void SetDelta(double value) { delta_ = value; }
    int32_t DelayTime() const { return delayTime_; }
    void SetDelayTime(int32_t value) { delayTime_ = value; }
    fw::WinControl* FocusedControl() const { return focusedControl_; }
    void SetFocusedControl(fw::WinControl* value);
    bool ShowArrows() const { return showArrows_; }
    void SetShowArrows(bool value);
    TZivSpinnerStyle Style() const { return style_; }
    void SetStyle(TZivSpinnerStyle value);
    bool WrapMode() const { return wrapMode_; }
    void SetWrapMode(bool value) { wrapMode_ = value; }

    // The press state, for whoever shows or tests it.
    TZivSpinState State() const { return state_; }
    TZivSpinState PreviousState() const { return previousState_; }
    bool ButtonActive() const { return buttonActive_; }
    int32_t RepeatCount() const { return repeatCount_; }
    // The region of a button state's button (ssUpBtn ... ssCenterBtn); null when the style has none.
    const fw::Region* ButtonRegion(TZivSpinState state) const;

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    // Hides the control's plain click event: the spinner reports its steps with the button and the step.
    TSpinClickEvent OnClick;

protected:
    void Loaded() override;
    void Notification(fw::Component* component, fw::Operation operation) override;
    void CreateParams(fw::CreateParamsRec& params) override;
    void Paint() override;

    // Start and end of a press.
    virtual void scDoMouseDown(int x, int y);
    virtual void scDoMouseUp();
    // Builds the buttons' regions for the style and size.
    virtual void scUpdateSizes();
    // One step of the button of State.
    virtual void DoOnClick(TZivSpinState state);

private:
    // The five buttons, in the order the hit test tries them.
    enum ButtonIndex : uint8_t { biUp, biDown, biLeft, biRight, biCenter, biCount };

    // The geometry points of the current size.
    struct Points {
        fw::Point topLeft, topRight, bottomLeft, bottomRight, centre;
        fw::Point thirdA, thirdB, thirdC, thirdD;
        fw::Point topMiddle, bottomMiddle, leftMiddle, rightMiddle;
        fw::Point quarter1, quarter2, quarter3, quarter4;
    };

    // ---- State, press and hold (ZivSpinner.cpp) ----
    void CalcPoints();
    TZivSpinState scCheckMousePos() const;
    void scDoAutoRepeat();
    void scInvalidateButton(TZivSpinState state);
    void scDeleteRegions();
    void SetRegion(ButtonIndex index, const fw::Rect& rect);
    void SetRegion(ButtonIndex index, const std::vector<fw::Point>& polygon);
    void scUpdateNormalSizes();
    void scUpdateFourWaySizes();
    void scUpdateStarSizes();
    void scUpdateDiagonalVerticalSizes();
    void scUpdateDiagonalHorizontalSizes();
    void scUpdateDiagonalFourWaySizes();
    void scUpdatePlainStarSizes();
    void WMLButtonDown(fw::Message& message);
    bool ButtonHeld() const;
    // Whether DoOnClick would do anything at all (an event, or an attached control it steps).
    bool CanStep() const;
    // Lets messages run until the hold loop's next pass is wanted: a step is due, or input came, and in
    // either case at least kMinPassMs after PassStart; at once when the button is up.
    void WaitForNextPass(uint32_t passStart);
    static int ButtonOfState(TZivSpinState state);

    // ---- Drawing (ZivSpinnerPaint.cpp) ----
    void scDrawButton(bool redraw);
    void scDrawArrow(fw::Canvas& canvas, const fw::Rect& r, bool pressed, TZivDirection direction);
    void scDrawNormalButton(fw::Canvas& canvas);
    void scDrawFourWayButton(fw::Canvas& canvas, bool redraw);
    void scDrawStarButton(fw::Canvas& canvas, bool redraw);
    void scDrawPlainStar(fw::Canvas& canvas, bool redraw);
    void scDrawDiagonalVertical(fw::Canvas& canvas, bool redraw);
    void scDrawDiagonalHorizontal(fw::Canvas& canvas, bool redraw);
    void scDrawDiagonalFourWay(fw::Canvas& canvas, bool redraw);
    void scDrawLine(fw::Canvas& canvas, fw::Point p1, fw::Point p2, bool pressed, TZivSpinnerLineType lineType);
    void scPolyline(fw::Canvas& canvas, const std::vector<fw::Point>& points);
    // The pattern the polygon styles share: with Redraw the background and the buttons released, then the
    // previous button released when the state moved on, then the current button pressed while active.
    void DrawPolygonStyle(fw::Canvas& canvas, bool redraw, const std::vector<ButtonIndex>& buttons);
    void DrawPolygonButton(fw::Canvas& canvas, ButtonIndex index, bool pressed);
    fw::Color BackgroundColor() const;

    int32_t acceleration_ = 5;
    bool autoRepeat_ = true;
    double delta_ = 1.0;
    int32_t delayTime_ = 500;
    fw::WinControl* focusedControl_ = nullptr;
    bool showArrows_ = true;
    TZivSpinnerStyle style_ = TZivSpinnerStyle::stNormalVertical;
    bool wrapMode_ = true;

    int32_t repeatCount_ = 0;
    uint32_t nextStepTime_ = 0;
    std::array<std::optional<fw::Region>, biCount> regions_;
    // The outline of each polygon button (empty for rectangles and absent buttons), for drawing.
    std::array<std::vector<fw::Point>, biCount> outlines_;
    TZivSpinState state_ = TZivSpinState::ssNormal;
    TZivSpinState previousState_ = TZivSpinState::ssNone;
    uint8_t primaryButtonKey_ = 0;
    bool buttonActive_ = false;
    Points points_;
};

} // namespace kx::widgets
