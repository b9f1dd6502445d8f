#pragma once

#include "framework/Canvas.h"
#include "framework/Persistent.h"
#include "framework/Types.h"

#include <cstdint>

// Edge lines that a control can draw along any of its four sides instead of (or over) its 3-D frame.
// Each side is a TZivBorder with its own switch and pen; TZivBorders holds the four. The controls that
// own a set of borders draw the lines themselves and hear of every change through each border's OnChange.
namespace kx::widgets {

// The way a border is drawn; a solid line is the only one.
enum class TZivBorderStyle : uint8_t { bpsSolid };

class TZivBorder : public fw::Persistent {
public:
    // A disabled, solid, black line two pixels wide.
    TZivBorder();
    TZivBorder(const TZivBorder&) = delete;
    TZivBorder& operator=(const TZivBorder&) = delete;

    // From another border: Enabled, PenColor, PenStyle and PenWidth through their setters (the style of
    // the border is not copied). From anything else: the framework's refusal (EConvertError).
    void Assign(const fw::Persistent& source) override;

    // Each setter stores a changed value and raises OnChange; a width of 0 or below is refused (the width
    // stays as it was and nothing is raised).
    TZivBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TZivBorderStyle value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    fw::Color PenColor() const { return penColor_; }
    void SetPenColor(fw::Color value);
    fw::PenStyle PenStyle() const { return penStyle_; }
    void SetPenStyle(fw::PenStyle value);
    int32_t PenWidth() const { return penWidth_; }
    void SetPenWidth(int32_t value);

    // Set by the owner of the borders; raised with the border as sender.
    fw::NotifyEvent OnChange;

protected:
    virtual void DoOnChange();

private:
    void SetDefaults();

    TZivBorderStyle borderStyle_ = TZivBorderStyle::bpsSolid;
    bool enabled_ = false;
    fw::Color penColor_ = fw::clBlack;
    fw::PenStyle penStyle_ = fw::PenStyle::psSolid;
    int32_t penWidth_ = 2;
};

class TZivBorders : public fw::Persistent {
public:
    TZivBorders() = default;
    TZivBorders(const TZivBorders&) = delete;
    TZivBorders& operator=(const TZivBorders&) = delete;

    // From another set: each border from its counterpart (bottom, left, right, top). From anything else:
    // the framework's refusal (EConvertError).
    void Assign(const fw::Persistent& source) override;

    TZivBorder& BottomBorder() { return bottom_; }
    TZivBorder& LeftBorder() { return left_; }
    TZivBorder& RightBorder() { return right_; }
    TZivBorder& TopBorder() { return top_; }
    const TZivBorder& BottomBorder() const { return bottom_; }
    const TZivBorder& LeftBorder() const { return left_; }
    const TZivBorder& RightBorder() const { return right_; }
    const TZivBorder& TopBorder() const { return top_; }

private:
    TZivBorder bottom_;
    TZivBorder left_;
    TZivBorder right_;
    TZivBorder top_;
};

} // namespace kx::widgets
