#include "app/widgets/entry/Zivef.h"

#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>

// How an entry field draws itself: the display string, the off-screen painting of background, text, selection
// and control characters, the drawn borders, the automatic height, and the window's style and creation.
namespace kx::widgets {

namespace {

bool IsNumericType(uint8_t type) {
    return type >= static_cast<uint8_t>(TPictureDataType::pftLongInt) &&
           type <= static_cast<uint8_t>(TPictureDataType::pftComp);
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
    topMargin_ = efCalcTopMargin();
}

void TZivBaseEntryField::SetBounds(int left, int top, int width, int height) {
    TZivCustomControlEx::SetBounds(left, top, width, height);
    topMargin_ = efCalcTopMargin();
    Invalidate();
}

void TZivBaseEntryField::SetAutoSize(bool value) {
    autoSize_ = value;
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

// --- To be written ---

uint16_t TZivBaseEntryField::efGetTextExtent(const std::string&, int) {
    return 0;
}
void TZivBaseEntryField::Paint() {}
void TZivBaseEntryField::efPaintPrim(fw::Canvas&, const fw::Rect&, int) {}
std::string TZivBaseEntryField::efGetSampleDisplayData() {
    return {};
}
void TZivBaseEntryField::efPaintBorders(fw::Canvas&) {}
void TZivBaseEntryField::efAdjustSize() {}

} // namespace kx::widgets
