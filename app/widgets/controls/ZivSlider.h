#pragma once

#include "app/widgets/base/ZivCustomControl.h"
#include "framework/Bitmap.h"

#include <cstdint>
#include <memory>

// The slider: a track bar whose value is a double between Min and Max, moved in multiples of Step by
// dragging the thumb, clicking beside it, the keyboard (Home, End, the arrows, "+" and "-") and the mouse
// wheel. The track is composed in an off-screen bitmap the size of the client area: the background, the
// thumb as a raised button face with a pointer line, tick marks (one per step, or at a fixed spacing when
// there would be too many) and, with the focus, a focus rectangle around the thumb; the bitmap is then
// copied to the window in one piece. A horizontal slider's Min is at the left, a vertical one's at the
// bottom.
//
// A slider made in popup mode is a frameless top-level window with a thin border that wants every key: a
// value picker that drops down from another control.
namespace kx::widgets {

enum class TZivSliderOrientation : uint8_t { soHorizontal, soVertical };

class TZivCustomSlider : public TZivCustomControl {
public:
    explicit TZivCustomSlider(fw::Component* owner);
    // Popup is fixed for the slider's life.
    TZivCustomSlider(fw::Component* owner, bool popup);
    ~TZivCustomSlider() override;

    fw::BorderStyle GetBorderStyle() const { return borderStyle_; }
    // A change re-creates the window.
    void SetBorderStyle(fw::BorderStyle value);
    bool DrawMarks() const { return drawMarks_; }
    void SetDrawMarks(bool value);
    fw::Color MarkColor() const { return markColor_; }
    void SetMarkColor(fw::Color value);
    double Max() const { return max_; }
    // Outside loading a value not above Min raises EZivException 30336 and the range stays; Position is
    // not clamped again.
    void SetRangeHi(double value);
    double Min() const { return min_; }
    // Outside loading a value not below Max raises EZivException 30336 and the range stays.
    void SetRangeLo(double value);
    int32_t MinMarkSpacing() const { return minMarkSpacing_; }
    // Values below 1 are ignored.
    void SetMinMarkSpacing(int32_t value);
    TZivSliderOrientation Orientation() const { return orientation_; }
    // A change swaps the control's width and height (not while loading).
    void SetOrientation(TZivSliderOrientation value);
    double Position() const { return position_; }
    // Rounds to a multiple of Step (halves to even), holds the result to Min .. Max, repaints and fires
    // OnChange, even when the rounded value is the old one. A value equal to Position does nothing.
    void SetPosition(double value);
    double Step() const { return step_; }
    // A Step of 0 is stored as 1.
    void SetStep(double value);

    bool PopupMode() const { return popup_; }
    bool Dragging() const { return dragging_; }
    // The thumb's face as last painted (client coordinates): what a press must hit to drag.
    const fw::Rect& ThumbRect() const { return thumbRect_; }

    void SetBounds(int left, int top, int width, int height) override;
    void WndProc(fw::Message& message) override;

    fw::NotifyEvent OnChange;

protected:
    void CreateParams(fw::CreateParamsRec& params) override;
    void Paint() override;
    void KeyDown(uint16_t& key, fw::ShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void MouseMove(fw::ShiftState shift, int x, int y) override;
    void MouseUp(fw::MouseButton button, fw::ShiftState shift, int x, int y) override;
    void DoOnMouseWheel(fw::ShiftState shift, int16_t delta, uint16_t xPos, uint16_t yPos) override;

    virtual void DoOnChange();

private:
    bool Horizontal() const { return orientation_ == TZivSliderOrientation::soHorizontal; }
    // The client length along the track.
    int slTrackLength() const;
    // The thumb's length along the track for a track of Length pixels.
    static int slThumbSize(int length);
    // Value rounded to the nearest multiple of Step, halves to even.
    double slRoundToStep(double value) const;
    // Moves the position by Delta steps' worth; a sum that is no finite number is dropped.
    void slMoveBy(double delta);
    void slDrawMarks(fw::Canvas& canvas, int length, int thumbSize, int span);

    fw::BorderStyle borderStyle_ = fw::BorderStyle::bsSingle;
    bool drawMarks_ = true;
    fw::Color markColor_ = fw::clBtnText;
    double max_ = 10.0;
    double min_ = 0.0;
    int32_t minMarkSpacing_ = 5;
    TZivSliderOrientation orientation_ = TZivSliderOrientation::soHorizontal;
    double position_ = 0.0;
    double step_ = 1.0;

    fw::Rect thumbRect_;
    bool dragging_ = false;
    int dragOffset_ = 0;
    int thumbSize_ = 0;
    // The thumb's distance from the track's start (the minimum's end) as last painted.
    int thumbOffset_ = 0;
    std::unique_ptr<fw::Bitmap> bitmap_;
    bool popup_ = false;
};

// The slider as forms use it.
class TZivSlider : public TZivCustomSlider {
public:
    explicit TZivSlider(fw::Component* owner) : TZivCustomSlider(owner) {}
    TZivSlider(fw::Component* owner, bool popup) : TZivCustomSlider(owner, popup) {}
};

} // namespace kx::widgets
