#include "app/widgets/entry/Zivef.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>
#include <limits>

// How an entry field draws itself: the display string, the off-screen painting of background, text, selection
// and control characters, the drawn borders, the automatic height, and the window's style and creation.
namespace kx::widgets {

namespace {

// A colour of the framework as the plain RGB value it stands for (system colours resolved).
fw::Color Rgb(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

int EnabledWidth(const TZivBorder& border) {
    return border.Enabled() ? border.PenWidth() : 0;
}

} // namespace

void TZivBaseEntryField::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControlEx::CreateParams(params);
    if (borderStyle_ == fw::BorderStyle::bsSingle) {
        if (fw::NewStyleControls() && Ctl3D()) {
            params.ExStyle |= fw::WS_EX_CLIENTEDGE;
        } else {
            params.Style |= fw::WS_BORDER;
        }
    }
}

void TZivBaseEntryField::CreateWnd() {
    // The length and the state flags start afresh with every window. This is done here rather than with the
    // window style, because the framework also asks for the style to measure borders and the client area of
    // a field that has no window yet, and that must not wipe the field's state.
    if (maxLength_ == 0) {
        maxLength_ = static_cast<uint16_t>(std::min<size_t>(pictureMask_.size(), kMaxEditLength));
    }
    sefOptions_ = kSefDefOptions;
    TZivCustomControlEx::CreateWnd();
    hOffset_ = 0;
    caretPos_ = 0;
    selStart_ = 0;
    selEnd_ = 0;
    dataSize_ = 0;
    GetDataSize();
    if (HasOption(efoInputRequired) && dataType_ >= 1 && dataType_ <= 13) {
        uninitialized_ = true;
    }
    efSetTypeFlags();
    efRemoveBadOptions();
    GetCanvas().SetFont(GetFont());
    efAdjustSize();
    topMargin_ = efCalcTopMargin();
    rightAligned_ = HasOption(efoRightAlign);
}

void TZivBaseEntryField::SetBounds(int left, int top, int width, int height) {
    // A height given by hand ends the automatic height. The constructor's first size (given before the
    // caret pair exists) is the field's default, not such a choice, and neither is a size read while loading.
    if (autoSize_ && height != Height() && !Loading() && caret_) {
        autoSize_ = false;
    }
    TZivCustomControlEx::SetBounds(left, top, width, height);
    topMargin_ = efCalcTopMargin();
    if (HandleAllocated() && HasSef(sefHaveFocus)) {
        efPositionCaret(false);
    }
    Invalidate();
}

void TZivBaseEntryField::SetAutoSize(bool value) {
    if (value == autoSize_) {
        return;
    }
    autoSize_ = value;
    if (!Loading()) {
        efAdjustSize();
    }
}

int TZivBaseEntryField::efAutoHeight(int fontHeight, int systemFontHeight, bool newStyle, bool ctl3D,
                                     int borderHeight) {
    int extra = 0;
    if (newStyle) {
        extra = (ctl3D ? 8 : 6) * borderHeight;
    } else {
        extra = std::min(systemFontHeight, fontHeight) / 4 + 4 * borderHeight;
    }
    return fontHeight + extra;
}

void TZivBaseEntryField::efAdjustSize() {
    if (!autoSize_) {
        return;
    }
    fw::Canvas& screen = ScreenCanvas();
    const int systemHeight = FontHeight(screen, fw::SystemFont());
    const int fontHeight = FontHeight(screen, GetFont());
    const int height =
        efAutoHeight(fontHeight, systemHeight, fw::NewStyleControls(), Ctl3D(), fw::GetSystemMetrics(fw::SM_CYBORDER));
    // A new height set here is no choice of the user's: setting it turns the automatic height off, so it
    // is turned on again.
    SetHeight(height);
    autoSize_ = true;
}

// --- Display ---

std::string TZivBaseEntryField::efMapControlChars(const std::string& source) {
    std::string mapped = source;
    for (char& c : mapped) {
        if (static_cast<unsigned char>(c) < ' ') {
            c = static_cast<char>(c + 64);
        }
    }
    return mapped;
}

void TZivBaseEntryField::efFindCtrlChars(const std::string& text, int& before, int& count) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= ' ') {
        ++i;
    }
    before = static_cast<int>(i);
    size_t j = i;
    while (j < text.size() && static_cast<unsigned char>(text[j]) < ' ') {
        ++j;
    }
    count = static_cast<int>(j - i);
}

std::string TZivBaseEntryField::efGetDisplayString() {
    std::string display = efMapControlChars(editString_);
    const bool hide = zeroDisplay_ == TZeroDisplay::zdHide ||
                      (zeroDisplay_ == TZeroDisplay::zdHideUntilModified && !GetEverModified());
    if (IsNumericType(dataType_) && !HasSef(sefHaveFocus) && hide) {
        long double value = 0;
        if (efParseFloat(editString_, value) && value == static_cast<long double>(zeroDisplayValue_)) {
            display.assign(display.size(), ' ');
        }
    }
    return display;
}

std::string TZivBaseEntryField::GetDisplayString() {
    return efGetDisplayString();
}

// --- Measuring ---

uint16_t TZivBaseEntryField::efGetTextExtent(const std::string& s, int len) {
    const size_t count = static_cast<size_t>(std::clamp<int>(len, 0, static_cast<int>(s.size())));
    fw::Canvas& canvas = HandleAllocated() ? GetCanvas() : ScreenCanvas();
    const int saved = canvas.SaveDC();
    canvas.SetFont(GetFont());
    const int width = canvas.TextWidth(s.substr(0, count));
    canvas.RestoreDC(saved);
    return static_cast<uint16_t>(std::clamp(width, 0, static_cast<int>(std::numeric_limits<uint16_t>::max())));
}

std::string TZivBaseEntryField::efGetSampleDisplayData() {
    const std::string& mask = pictureMask_.empty() ? std::string("X") : pictureMask_;
    if (fieldClass_ == TZivFieldClass::fcSimple) {
        return std::string(maxLength_, mask[0]);
    }
    return mask.substr(0, std::min<size_t>(mask.size(), maxLength_));
}

// --- Painting ---

void TZivBaseEntryField::Paint() {
    fw::Canvas& target = GetCanvas();
    const int width = std::max(1, Width());
    const int height = std::max(1, Height());
    // The whole field is drawn off screen and shown in one copy, so that it never flickers through a
    // half-drawn state.
    fw::Bitmap buffer(width, height);
    efPaintPrim(buffer.GetCanvas(), fw::Rect{0, 0, width, height}, hOffset_);
    target.Draw(0, 0, buffer);
    efPaintBorders(target);
}

void TZivBaseEntryField::DrawRun(fw::Canvas& canvas, const RunStyle& style, const std::string& text, int from,
                                 int count, bool control, int& x) {
    // The run is drawn in up to three parts: before the selection, inside it, after it. Each part fills its
    // text cell with its own background, so the selection shows as a block behind its characters.
    const int to = from + count;
    const int cuts[4] = {from, std::clamp(style.selFrom, from, to), std::clamp(style.selTo, from, to), to};
    for (int part = 0; part < 3; ++part) {
        const int start = cuts[part];
        const int end = cuts[part + 1];
        if (end <= start) {
            continue;
        }
        const bool selected = part == 1;
        fw::Color textColor = selected ? style.selectedText : style.normalText;
        if (control) {
            textColor = style.controlText;
        }
        canvas.SetTextColor(textColor);
        canvas.SetBkColor(selected ? style.selectedBack : style.normalBack);
        canvas.SetBkMode(fw::OPAQUE);
        const std::string piece = text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
        canvas.TextOut(x, style.y, piece);
        x += canvas.TextWidth(piece);
    }
}

void TZivBaseEntryField::efPaintPrim(fw::Canvas& canvas, const fw::Rect& rect, int offset) {
    canvas.SetFont(GetFont());
    const fw::Color fontColor = Rgb(GetFont().GetColor());
    const fw::Color backColor = Rgb(GetColor());
    canvas.SetBkColor(backColor);
    canvas.SetTextColor(fontColor);

    const bool designing = Designing();
    std::string text = designing ? efGetSampleDisplayData() : efGetDisplayString();
    std::string raw = designing ? std::string() : editString_;
    const size_t from = static_cast<size_t>(std::max(0, offset));
    text = from < text.size() ? text.substr(from) : std::string();
    raw = from < raw.size() ? raw.substr(from) : std::string();

    RunStyle style;
    if (HasSef(sefHaveFocus)) {
        style.selFrom = std::max(0, selStart_ - static_cast<int>(from));
        style.selTo = selEnd_ - static_cast<int>(from);
        if (style.selTo <= style.selFrom) {
            style.selFrom = style.selTo = 0;
        }
    }

    const bool valid = IsValid();
    style.normalText = valid ? fontColor : Rgb(efColors_->Error().TextColor());
    style.normalBack = valid ? backColor : Rgb(efColors_->Error().BackColor());
    style.selectedText = Rgb(efColors_->Highlight().TextColor());
    style.selectedBack = Rgb(efColors_->Highlight().BackColor());
    style.controlText = Rgb(controlCharColor_);

    const bool enabled = Enabled();
    canvas.GetBrush().SetStyle(fw::BrushStyle::bsSolid);
    canvas.GetBrush().SetColor(!enabled ? Rgb(efColors_->Disabled().BackColor())
                               : valid  ? backColor
                                        : style.normalBack);
    canvas.FillRect(rect);

    if (designing || !enabled) {
        style.selFrom = style.selTo = 0;
    }
    if (!enabled) {
        style.normalText = Rgb(efColors_->Disabled().TextColor());
        style.normalBack = Rgb(efColors_->Disabled().BackColor());
    }

    // Where the text starts: numbers end against the right edge, right-aligned text does so when it fits,
    // everything else starts after the left margin.
    const int textWidth = canvas.TextWidth(text);
    const int rightEnd = ClientWidth() - textMargin_ - EnabledWidth(borders_->RightBorder()) - 1;
    const int leftStart = textMargin_ + EnabledWidth(borders_->LeftBorder()) - 1;
    int x = leftStart;
    if (fieldClass_ == TZivFieldClass::fcNumeric) {
        x = rightEnd - textWidth;
    } else if (HasOption(efoRightAlign)) {
        rightAligned_ = textWidth < rightEnd;
        if (rightAligned_) {
            x = rightEnd - textWidth;
        }
    }
    style.y = topMargin_;

    // Alternating runs of printable and of control characters, found on the raw text (the display text
    // shows control characters as letters).
    const int length = static_cast<int>(text.size());
    int pos = 0;
    while (pos < length) {
        int printable = length - pos;
        int controls = 0;
        if (!designing && static_cast<size_t>(pos) < raw.size()) {
            efFindCtrlChars(raw.substr(static_cast<size_t>(pos)), printable, controls);
            if (pos + printable >= static_cast<int>(raw.size())) {
                // The display text may run past the raw text (a blank uninitialized field): the rest is printable.
                printable = length - pos;
                controls = 0;
            }
            printable = std::min(printable, length - pos);
            controls = std::min(controls, length - pos - printable);
        }
        DrawRun(canvas, style, text, pos, printable, false, x);
        DrawRun(canvas, style, text, pos + printable, controls, true, x);
        pos += printable + controls;
    }
}

void TZivBaseEntryField::efPaintBorders(fw::Canvas& canvas) {
    const int width = Width();
    const int height = Height();
    auto draw = [&canvas](const TZivBorder& border, fw::Point from, fw::Point to) {
        if (!border.Enabled()) {
            return;
        }
        fw::Pen& pen = canvas.GetPen();
        pen.SetColor(Rgb(border.PenColor()));
        pen.SetWidth(border.PenWidth());
        pen.SetStyle(border.PenStyle());
        pen.SetMode(fw::PenMode::pmCopy);
        canvas.MoveTo(from.X, from.Y);
        canvas.LineTo(to.X, to.Y);
    };
    // A wide pen is centred on its line, so the line sits half a pen inside the edge; an odd width takes
    // one pixel more on the right and at the bottom to stay inside the field.
    auto inset = [](int w) { return w % 2 == 0 ? w / 2 : w / 2 + 1; };
    const TZivBorder& left = borders_->LeftBorder();
    const TZivBorder& right = borders_->RightBorder();
    const TZivBorder& top = borders_->TopBorder();
    const TZivBorder& bottom = borders_->BottomBorder();
    draw(left, {left.PenWidth() / 2, 0}, {left.PenWidth() / 2, height});
    const int rightX = width - inset(right.PenWidth());
    draw(right, {rightX, 0}, {rightX, height});
    draw(top, {0, top.PenWidth() / 2}, {width, top.PenWidth() / 2});
    const int bottomY = height - inset(bottom.PenWidth());
    draw(bottom, {0, bottomY}, {width, bottomY});
}

} // namespace kx::widgets
