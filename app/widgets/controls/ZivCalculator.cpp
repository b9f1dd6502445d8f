/*
 * Handles a desk calculator's window, layout, mouse, keyboard and clipboard, and turns user input
 * into PressButton calls. Clicks, typed characters, pasted text and WM_SETTEXT all end there; text
 * from the last two is replayed through KeyPress one character at a time. cCalculateLook writes
 * the key rectangles and visibility flags into buttons_, which ButtonAt and the mouse handlers
 * then read, so it has to run again after a change of size, font or option. It does nothing until
 * the window exists, so CreateWnd makes the first effective call. At design time the mouse can
 * also drag the tape's height, with overSizingBand_, sizingTape_ and sizingPos_ carrying the drag
 * from message to message.
 */
#include "app/widgets/controls/ZivCalculator.h"

#include "app/widgets/base/ZivStrings.h"
#include "framework/Clipboard.h"
#include "framework/Cursors.h"
#include "framework/Input.h"
#include "framework/Messages.h"
#include "framework/RegionalSettings.h"
#include "framework/SystemMetrics.h"

#include <algorithm>
#include <cstring>

namespace kx::widgets {

namespace {

using B = TZivCalculatorButton;

// Narrowest tape the sizing band lets a designer drag to, and the room it keeps below it.
constexpr int kMinTapeHeight = 30;
// Height of the design-time band below the tape that sizes it.
constexpr int kSizingBand = 4;

// Turns a button into its subscript in buttons_, which is laid out in the order of the
// enumeration.
constexpr size_t Index(B button) {
    return static_cast<size_t>(button);
}

// The characters that press a button, besides the digits and the decimal point.
struct TypedButton {
    char Typed;
    B Button;
};
// A Ctrl+letter arrives as the letter's place in the alphabet, so Ctrl+L is 12, or 0x0c. Carriage
// return is left out because Enter and Ctrl+M both send it; WndProc tells those two apart at
// key-down. The match is exact, so only a lower-case r presses the invert key.
constexpr TypedButton kTypedButtons[] = {
    {'+', B::cbAdd},          {'-', B::cbSub},      {'*', B::cbMul},         {'/', B::cbDiv},
    {'=', B::cbEqual},        {'%', B::cbPercent},  {'@', B::cbSqrt},        {'r', B::cbInvert},
    {'\b', B::cbBack},        {'\x1b', B::cbClear}, {'\x0c', B::cbDadClear}, // Ctrl+L
    {'\x12', B::cbDadRecall},                                                // Ctrl+R
    {'\x10', B::cbDadAdd},                                                   // Ctrl+P
    {'\x13', B::cbDadSub},                                                   // Ctrl+S
    {'\x14', B::cbTape},                                                     // Ctrl+T
};

// Asks the regional settings on each call, so typing and pasting follow a changed separator at
// once, while the caption of the decimal key waits for the next cCalculateLook.
char DecimalSeparator() {
    return fw::CurrentRegionalSettings().DecimalSeparator;
}

} // namespace

// ---- The display panel ----

TZivCalcPanel::TZivCalcPanel(fw::Component* owner) : fw::Panel(owner) {}

TZivCalcPanel::~TZivCalcPanel() = default;

void TZivCalcPanel::Click() {
    fw::Panel::Click();
    // The cast yields null for a missing parent or one of another type, and then the click has no
    // further effect.
    if (auto* calculator = dynamic_cast<TZivCustomCalculator*>(Parent()); calculator && calculator->CanFocus()) {
        calculator->SetFocus();
    }
}

// ---- Construction ----

TZivCustomCalculator::TZivCustomCalculator(fw::Component* owner) : TZivCustomControl(owner) {
    Construct();
}

TZivCustomCalculator::TZivCustomCalculator(fw::Component* owner, bool popup) : TZivCustomControl(owner) {
    // popup_ has to be set before Construct runs, since the mouse capture style is chosen from it.
    popup_ = popup;
    Construct();
}

// Shared by both constructors. The order matters: change handlers are attached only after the
// values they watch have been set, because cColorChange and TapeFontChange use the panel and the
// tape, which must exist by then.
void TZivCustomCalculator::Construct() {
    // A popup does not capture the mouse: its owner closes it on a click outside.
    uint32_t style = (ControlStyle() | fw::csClickEvents | fw::csFramed | fw::csOpaque) & ~fw::csCaptureMouse;
    if (!popup_) {
        style |= fw::csCaptureMouse;
    }
    SetControlStyle(style);
    SetColor(fw::clBtnFace);
    SetTabStop(true);
    SetWidth(200);
    {
        // The font is built in a local copy and assigned once, so the control sees one finished
        // font instead of a change for each property.
        fw::Font font;
        font.Assign(GetFont());
        font.SetName("MS Sans Serif");
        font.SetSize(8);
        font.SetStyle(0);
        SetFont(font);
    }
    pressedButton_ = B::cbNone;

    // The panel is created with this control as both owner and parent; panel_ is a plain pointer
    // and the destructor does not delete it.
    panel_ = new TZivCalcPanel(this);
    panel_->SetParent(this);
    {
        fw::Font font;
        font.Assign(panel_->GetFont());
        font.SetName("Courier New");
        font.SetSize(10);
        font.SetStyle(0);
        panel_->SetFont(font);
    }
    panel_->SetParentCtl3D(true);
    panel_->SetAlignment(fw::Alignment::taLeftJustify);
    panel_->SetBevelOuter(fw::PanelBevel::bvLowered);
    panel_->SetBorderStyle(fw::BorderStyle::bsNone);
    panel_->SetColor(fw::clWindow);
    panel_->SetBevelWidth(2);
    panel_->SetCaption("0 ");

    borderStyle_ = fw::BorderStyle::bsNone;
    SetHeight(140);
    tapeSeparatorChar_ = '_';
    // The two options are bits 0 and 1, so the starting value is 1 | 2 = 3: the tape, its clear
    // key and the separate percent are off.
    options_ =
        CalcOptionBit(TZivCalculatorOption::coShowItemCount) | CalcOptionBit(TZivCalculatorOption::coShowMemoryButtons);

    colors_ = std::make_unique<TZivCalcColors>();
    colors_->SetColorScheme(TZivCalcColorScheme::cscalcWindows);
    // The colours of the Windows scheme, kept as the calculator's own.
    colors_->SetColorScheme(TZivCalcColorScheme::cscalcCustom);
    // Attached after the schemes are chosen: cColorChange uses tape_, which is still null at this
    // point.
    colors_->OnChange = [this](fw::Object* sender) { cColorChange(sender); };

    // The mark column is as wide as the text shown for cbNone, the blank mark.
    tape_ = std::make_unique<TZivCalcTape>(this, static_cast<int32_t>(CalcDisplayString(B::cbNone).size()));
    tape_->SetTapeColor(fw::clWindow);
    tape_->SetMaxPaperCount(9999);
    // Integer division gives 46 pixels, a third of the control's starting height of 140.
    tape_->SetHeight(140 / 3);
    {
        fw::Font& font = tape_->Font();
        font.SetName("Courier New");
        font.SetSize(10);
        font.SetStyle(0);
        // From here on a change to the tape's font is copied to the display panel and the layout
        // is worked out again.
        font.OnChange = [this](fw::Object* sender) { TapeFontChange(sender); };
    }

    engine_ = std::make_unique<TZivCalculatorEngine>();
    engine_->SetDecimals(2);
    engine_->SetSeparatePercent(false);
}

TZivCustomCalculator::~TZivCustomCalculator() {
    // The tape holds a pointer back to this calculator, so it goes first, while the engine and the
    // colours are still there.
    tape_.reset();
    engine_.reset();
    colors_.reset();
}

// ---- Window ----

void TZivCustomCalculator::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomControl::CreateParams(params);
    const bool single = borderStyle_ == fw::BorderStyle::bsSingle;
    BorderParams(params, single, popup_, single && (Ctl3D() || popup_));
}

void TZivCustomCalculator::CreateWnd() {
    TZivCustomControl::CreateWnd();
    // Layout needs a canvas, and so a window; earlier calls to cCalculateLook returned without
    // doing anything.
    cCalculateLook();
    cClearAll();
    panel_->SetColor(colors_->Display());
}

void TZivCustomCalculator::SetBounds(int left, int top, int width, int height) {
    // Only a change of both top and height counts as a drag of the top edge; moving the control or
    // dragging its bottom edge leaves the tape's height alone. With a tape of 46, growing from 140
    // to 160 gives 66, while shrinking to 120 would give 26 and is held at 30. This has to come
    // before the base call, while Height() and Top() still return the old values.
    if (tape_ && tape_->ShowTape() && height != Height() && top != Top()) {
        // Sized from the top edge: the tape takes the change.
        tape_->SetHeight(std::max(kMinTapeHeight, tape_->Height() + height - Height()));
    }
    TZivCustomControl::SetBounds(left, top, width, height);
    // Construct sets the width and height before it creates the tape, so a null tape_ must be
    // allowed here.
    if (tape_) {
        cCalculateLook();
    }
}

void TZivCustomCalculator::SetVisible(bool visible) {
    // The tape's show flag is applied again on the visibility message, however the calculator is shown.
    TZivCustomControl::SetVisible(visible);
}

// Cases that return have either called the base class themselves or answered the message in full;
// those that break go on to the base call at the end.
void TZivCustomCalculator::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case fw::WM_ERASEBKGND:
        // Paint fills the whole client area.
        message.Result = 1;
        return;
    case fw::WM_GETTEXT: {
        const std::string& text = panel_->Caption();
        auto* buffer = reinterpret_cast<char*>(message.LParam);
        size_t n = 0;
        if (buffer != nullptr && message.WParam > 0) {
            // WParam counts the terminating zero, so a buffer of 5 receives at most 4 characters
            // plus the zero. The result is the number copied without the zero, and 0 for a null or
            // empty buffer.
            n = std::min(text.size(), static_cast<size_t>(message.WParam) - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
        }
        message.Result = static_cast<intptr_t>(n);
        return;
    }
    case fw::WM_GETTEXTLENGTH:
        message.Result = static_cast<intptr_t>(panel_->Caption().size());
        return;
    case fw::WM_SETTEXT: {
        // Setting the text restarts the calculation and types the new text in, so "2+3=" is worked
        // out rather than just shown. A null pointer counts as empty text and only clears.
        cClearAll();
        const char* text = message.LParam ? reinterpret_cast<const char*>(message.LParam) : "";
        for (; *text != '\0'; ++text) {
            // KeyPress takes its character by reference, so it gets a copy and the caller's text
            // stays untouched.
            char c = *text;
            KeyPress(c);
        }
        message.Result = 1;
        return;
    }
    case fw::WM_GETDLGCODE:
        TZivCustomControl::WndProc(message);
        if (!Designing()) {
            // Characters are typed into the calculator, never taken as a button's accelerator; Enter is "="
            // and Escape "C" even on a form with a default or cancel button, since a sum half typed should
            // not close the dialog. Tab and the arrows stay the form's for moving the focus, except on a
            // popup calculator: its owner closes it on Tab, and the focus must not wander off it meanwhile.
            message.Result |= fw::DLGC_WANTCHARS | fw::DLGC_WANTALLKEYS;
            if (popup_) {
                message.Result |= fw::DLGC_WANTTAB | fw::DLGC_WANTARROWS;
            }
        }
        return;
    case fw::WM_KEYDOWN: {
        const auto key = static_cast<uint16_t>(message.WParam);
        // Enter and Ctrl+M send the same character, carriage return, so KeyPress could not tell
        // them apart. Here the virtual key code separates them: VK_RETURN is "=", M with Ctrl held
        // stores to memory.
        if (key == fw::VK_RETURN) {
            PressButton(B::cbEqual);
        } else if (key == 'M' && fw::GetKeyState(fw::VK_CONTROL) < 0) {
            PressButton(B::cbDadStore);
        }
        break;
    }
    case fw::CM_VISIBLECHANGED:
        TZivCustomControl::WndProc(message);
        // Shown or hidden by any way in (Show, Hide, the form): a layout worked out while hidden hid the
        // tape, which follows its own show flag again.
        if (tape_) {
            tape_->SetVisible(tape_->ShowTape());
        }
        return;
    case fw::WM_KILLFOCUS:
        TZivCustomControl::WndProc(message);
        Invalidate();
        return;
    case fw::CM_FONTCHANGED:
        TZivCustomControl::WndProc(message);
        // A font change can come while Construct is still running, before the colour set exists,
        // hence the test of colors_.
        if (!Loading() && colors_) {
            panel_->SetColor(colors_->Display());
            panel_->GetFont().SetColor(colors_->DisplayTextColor());
            colors_->SetDisplayTextColor(GetFont().GetColor());
            cCalculateLook();
            Invalidate();
        }
        return;
    case fw::CM_CTL3DCHANGED:
        if (!Loading() && HandleAllocated()) {
            if (borderStyle_ == fw::BorderStyle::bsSingle) {
                // The border is part of the window's creation parameters, so a single border takes
                // on the new 3-D setting only in a new window.
                RecreateWnd();
            }
            Invalidate();
        }
        break;
    case fw::WM_NCHITTEST:
        TZivCustomControl::WndProc(message);
        // The set-cursor message carries no position: the sizing band is found from this one.
        lastHitTest_ = fw::PointFromLParam(message.LParam);
        return;
    case fw::WM_SETCURSOR:
        overSizingBand_ = false;
        if (Designing() && tape_->ShowTape()) {
            const fw::Point p = ScreenToClient(lastHitTest_);
            const int bandTop = tape_->Top() + tape_->Height();
            // The band starts on the pixel just below the tape and is 4 pixels high: a tape at top
            // 4 with height 46 has it at 50 to 53. The flag stays set for CM_DESIGNHITTEST and
            // MouseDown, which rely on it.
            overSizingBand_ = p.Y >= bandTop && p.Y < bandTop + kSizingBand && p.X >= 0 && p.X < ClientWidth();
        }
        if (overSizingBand_ || sizingTape_) {
            fw::SetCursorInUse(fw::crVSplit);
            message.Result = 1;
            return;
        }
        break;
    case fw::CM_DESIGNHITTEST:
        // The designer leaves the mouse to the calculator over the tape's sizing band.
        message.Result = (overSizingBand_ || sizingTape_) ? 1 : 0;
        return;
    case fw::WM_CANCELMODE:
        if (sizingTape_) {
            // The line is drawn by exclusive-or, so drawing it again at the unchanged sizingPos_
            // removes it. The drag ends and the tape keeps its old height.
            DrawSizingLine();
            sizingTape_ = false;
        }
        break;
    default:
        break;
    }
    TZivCustomControl::WndProc(message);
}

// ---- Properties ----

void TZivCustomCalculator::SetBorderStyle(fw::BorderStyle value) {
    if (value != borderStyle_) {
        borderStyle_ = value;
        RecreateWnd();
    }
}

void TZivCustomCalculator::SetColors(const TZivCalcColors& value) {
    // The colour set keeps its own change handler, which repaints this calculator.
    colors_->Assign(value);
}

int32_t TZivCustomCalculator::MaxPaperCount() const {
    return tape_->MaxPaperCount();
}

void TZivCustomCalculator::SetMaxPaperCount(int32_t value) {
    if (value == tape_->MaxPaperCount()) {
        return;
    }
    tape_->SetMaxPaperCount(value);
    // The list box is a window of its own that draws marks according to this limit, so it needs
    // its own repaint; it is null until first used.
    if (tape_->ListBox() != nullptr) {
        tape_->ListBox()->Invalidate();
    }
    Invalidate();
}

void TZivCustomCalculator::SetOptions(TZivCalculatorOptions value) {
    // Stored first, because HasOption reads options_. The tape's show flag must likewise be set
    // before cCalculateLook, which reserves room for the tape by that flag and not by the option.
    options_ = value;
    const bool showTape = HasOption(TZivCalculatorOption::coShowTape);
    tape_->SetShowTape(showTape);
    tape_->SetVisible(showTape);
    engine_->SetSeparatePercent(HasOption(TZivCalculatorOption::coShowSeparatePercent));
    cCalculateLook();
    Invalidate();
}

fw::Font& TZivCustomCalculator::TapeFont() {
    return tape_->Font();
}

void TZivCustomCalculator::SetTapeFont(const fw::Font& font) {
    tape_->SetFont(font);
}

int TZivCustomCalculator::TapeHeight() const {
    return tape_->Height();
}

void TZivCustomCalculator::SetTapeHeight(int value) {
    if (value == tape_->Height()) {
        return;
    }
    tape_->SetHeight(value);
    cCalculateLook();
    Invalidate();
}

std::unique_ptr<fw::StringList> TZivCustomCalculator::Tape() const {
    return tape_->GetTape();
}

// ---- Colours and fonts ----

void TZivCustomCalculator::cColorChange(fw::Object*) {
    panel_->SetColor(colors_->Display());
    panel_->GetFont().SetColor(colors_->DisplayTextColor());
    // While the control is being loaded, its own font colour is left as it is and only the panel
    // takes the text colour.
    if (!Loading()) {
        GetFont().SetColor(colors_->DisplayTextColor());
    }
    tape_->SetTapeColor(colors_->Display());
    Invalidate();
}

void TZivCustomCalculator::TapeFontChange(fw::Object*) {
    // Until the tape has its list box the display shows in the tape's font.
    const fw::Color color = panel_->GetFont().GetColor();
    // Assign brings the tape font's colour along as well, so the display's own text colour is
    // saved before and put back after.
    panel_->GetFont().Assign(tape_->Font());
    panel_->GetFont().SetColor(color);
    cCalculateLook();
}

// ---- Layout ----

void TZivCustomCalculator::cAdjustHeight() {
    // The height comes from the control's font, not the panel's, plus 8 border widths with the 3-D
    // look or 6 without.
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    const int charHeight = canvas.GetTextMetrics().Height;
    const int border = fw::GetSystemMetrics(fw::SM_CYBORDER);
    panel_->SetHeight(charHeight + (Ctl3D() ? 8 : 6) * border);
}

int TZivCustomCalculator::cGetFontWidth() {
    if (panel_ == nullptr) {
        return 8;
    }
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(panel_->GetFont());
    const int width = canvas.TextWidth(" 0123456789");
    canvas.SetFont(GetFont());
    // The measured text has 11 characters, and adding 5 rounds to the nearest pixel: 88 gives 93 /
    // 11 = 8. The minimum of 1 matters because cCalculateLook divides by this width.
    return std::max(1, (width + 5) / 11);
}

// Works from the outside in: margins and key size first, then tape and display, then the key
// rectangles and captions. Everything is derived afresh from the client size and the options, so
// it can be called at any time and as often as needed.
void TZivCustomCalculator::cCalculateLook() {
    if (!HandleAllocated() || panel_ == nullptr || tape_ == nullptr) {
        return;
    }
    cAdjustHeight();
    const int displayHeight = panel_->Height();

    for (auto& info : buttons_) {
        // All keys start visible; the two that have no place on the keypad are hidden next, and
        // the memory and tape keys follow their options further down.
        info.visible = true;
    }
    buttons_[Index(B::cbSubTotal)].visible = false;
    buttons_[Index(B::cbNone)].visible = false;

    int g = 2;
    int m = 4;
    if (Width() > 200) {
        g = 4;
        m = 6;
    }
    const int cw = ClientWidth();
    const int ch = ClientHeight();
    const bool memoryKeys = HasOption(TZivCalculatorOption::coShowMemoryButtons);
    const bool showTape = tape_->ShowTape();

    int bw = 0;
    int extra = 0;
    if (memoryKeys) {
        // Six columns share the width, with three margins and four gaps taken off. At a client
        // width of 200 with m = 4 and g = 2, bw is (200 - 12 - 8) / 6 = 30, and extra is 200 - 8 -
        // 180 - 8 = 4. extra separates the memory column from the grid and also takes up the
        // division's remainder, which keeps the right edge flush.
        bw = (cw - 3 * m - 4 * g) / 6;
        extra = cw - 2 * m - 6 * bw - 4 * g;
    } else {
        bw = (cw - 2 * m - 4 * g) / 5;
        const int sixth = (cw - 2 * m - 4 * g) / 6;
        if (sixth >= 4) {
            m += 2;
        } else if (sixth >= 2) {
            m += 1;
        }
    }
    margin_ = m;

    int t = 2 * m + displayHeight;
    if (showTape) {
        t += tape_->Height() + m;
    }
    // A calculator too small for its keys gets empty ones rather than inverted rectangles.
    bw = std::max(0, bw);
    // Five key rows and four gaps share what is left below the display. With height 140, a display
    // of 20, m = 4 and g = 2, t is 28 and bh is (140 - 28 - 4 - 8) / 5 = 20.
    const int bh = std::max(0, (ch - t - m - 4 * g) / 5);
    // Rows are counted up from the bottom margin, so pixels lost in the division end up between
    // the display and the keys.
    const int y0 = ch - m - 5 * bh - 4 * g;

    int displayWidth = memoryKeys ? 6 * bw + extra + 4 * g : 5 * bw + 4 * g;
    if (showTape) {
        displayWidth = std::max(0, displayWidth - kTapeGap);
    }
    displayWidth = std::max(0, displayWidth);
    const int digitWidth = cGetFontWidth();
    if (showTape) {
        tape_->SetBounds(m, m, displayWidth + kTapeGap, tape_->Height());
        // The tape is shown only if the calculator itself is visible; the CM_VISIBLECHANGED
        // handler turns it on again when the calculator appears.
        tape_->SetVisible(Visible());
        panel_->SetBounds(m + 2, tape_->Height() + 2 * m, displayWidth, displayHeight);
        // Half a digit and the gap of 18 are kept free. A tape 192 pixels wide with digits of 8
        // holds (192 - 18 - 4) / 8 = 21 characters.
        tape_->SetWidthInChars(std::max(0, (tape_->Width() - kTapeGap - digitWidth / 2) / digitWidth));
    } else {
        tape_->SetVisible(false);
        panel_->SetBounds(m, m, displayWidth, displayHeight);
        tape_->SetWidthInChars(std::max(0, (displayWidth - digitWidth / 2) / digitWidth));
    }
    tape_->InitializeTape();
    tape_->RefreshDisplays();

    auto place = [this](B button, int x, int y, int w, int h) {
        buttons_[Index(button)].position = fw::Rect{x, y, x + w, y + h};
    };
    auto rowTop = [&](int row) { return y0 + row * (bh + g); };

    // The memory column.
    const B memory[] = {B::cbDadClear, B::cbDadRecall, B::cbDadStore, B::cbDadAdd, B::cbDadSub};
    for (int r = 0; r < 5; ++r) {
        // Hidden memory keys still receive rectangles, and these overlap the first grid column,
        // which then starts at the same margin. Hit testing therefore has to check the visible
        // flag.
        place(memory[r], m, rowTop(r), bw, bh);
        buttons_[Index(memory[r])].visible = memoryKeys;
    }

    // The top row: the edit keys spread over the grid's width, ending flush with it.
    const int gridLeft = memoryKeys ? m + bw + extra : m;
    const bool clearTapeKey = HasOption(TZivCalculatorOption::coShowClearTapeButton);
    buttons_[Index(B::cbTape)].visible = clearTapeKey;
    {
        const B all[] = {B::cbTape, B::cbBack, B::cbClearEntry, B::cbClear};
        const int k = clearTapeKey ? 4 : 3;
        const int n = clearTapeKey ? 5 : 4;
        const B* keys = clearTapeKey ? all : all + 1;
        // k keys fill the width of n grid columns, and r is the number of pixels left over.
        // Without the tape key, bw = 30 and g = 2 give w = 122 / 3 = 40 and r = 4 * 32 - 3 * 42 =
        // 2.
        const int w = (n * bw + g) / k;
        const int r = n * (bw + g) - k * (w + g);
        int x = clearTapeKey ? gridLeft : gridLeft + bw + g;
        if (!clearTapeKey) {
            place(B::cbTape, 0, 0, 0, 0);
        }
        for (int i = 1; i <= k; ++i) {
            place(keys[i - 1], x, y0, w, bh);
            x += w + g;
            // Hands the r spare pixels to the last gaps, one each. With k = 3 and r = 2 both gaps
            // grow by one: starting at 70 the keys begin at 70, 113 and 156, and the last ends at
            // 196, flush with the grid.
            if (i < k && r >= k - i) {
                x += 1;
            }
        }
    }

    const B grid[4][5] = {
        {B::cb7, B::cb8, B::cb9, B::cbDiv, B::cbSqrt},
        {B::cb4, B::cb5, B::cb6, B::cbMul, B::cbPercent},
        {B::cb1, B::cb2, B::cb3, B::cbSub, B::cbInvert},
        {B::cb0, B::cbChangeSign, B::cbDecimal, B::cbAdd, B::cbEqual},
    };
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 5; ++col) {
            // Row 0 belongs to the edit keys, so the grid starts one row further down.
            place(grid[row][col], gridLeft + col * (bw + g), rowTop(row + 1), bw, bh);
        }
    }

    // Captions.
    auto caption = [this](B button, const std::string& text) { buttons_[Index(button)].caption = text.substr(0, 10); };
    caption(B::cbBack, GetZivStr(30293));
    caption(B::cbDadClear, GetZivStr(30294));
    caption(B::cbDadRecall, GetZivStr(30295));
    caption(B::cbDadStore, GetZivStr(30296));
    caption(B::cbDadAdd, GetZivStr(30297));
    caption(B::cbDadSub, GetZivStr(30298));
    caption(B::cbTape, GetZivStr(30299));
    caption(B::cbClearEntry, GetZivStr(30300));
    caption(B::cbClear, GetZivStr(30301));
    caption(B::cbSqrt, GetZivStr(30302));
    for (int d = 0; d <= 9; ++d) {
        // Relies on cb0 to cb9 being consecutive values; KeyPress does the same.
        caption(static_cast<B>(static_cast<int>(B::cb0) + d), std::string(1, static_cast<char>('0' + d)));
    }
    caption(B::cbAdd, "+");
    caption(B::cbSub, "-");
    caption(B::cbMul, "*");
    caption(B::cbDiv, "/");
    caption(B::cbEqual, "=");
    caption(B::cbInvert, "1/x");
    caption(B::cbChangeSign, "+/-");
    caption(B::cbPercent, "%");
    caption(B::cbDecimal, std::string(1, DecimalSeparator()));
}

void TZivCustomCalculator::InvalidateButton(TZivCalculatorButton button, bool now) {
    if (!HandleAllocated()) {
        return;
    }
    InvalidateRect(buttons_.at(Index(button)).position);
    // Update paints at once instead of waiting for the next paint message, so a key is seen going
    // down or up even if work follows.
    if (now) {
        Update();
    }
}

void TZivCustomCalculator::InvalidateMemoryButtons() {
    InvalidateButton(B::cbDadClear, false);
    InvalidateButton(B::cbDadRecall, false);
}

// ---- Mouse ----

TZivCalculatorButton TZivCustomCalculator::ButtonAt(int x, int y) const {
    // Walks the enumeration from cbTape to cbDadSub, so a key that can be clicked must have its
    // value within that range.
    for (int b = static_cast<int>(B::cbTape); b <= static_cast<int>(B::cbDadSub); ++b) {
        const TZivButtonInfo& info = buttons_[static_cast<size_t>(b)];
        if (info.visible && info.position.Contains(fw::Point{x, y})) {
            return static_cast<B>(b);
        }
    }
    return B::cbNone;
}

void TZivCustomCalculator::MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    TZivCustomControl::MouseDown(button, shift, x, y);
    if (button != fw::MouseButton::mbLeft) {
        return;
    }
    // The sizing band is tested before any key, and a drag started there neither moves the focus
    // nor presses a button.
    if (Designing() && overSizingBand_ && tape_->ShowTape()) {
        sizingTape_ = true;
        sizingPos_ = y;
        DrawSizingLine();
        return;
    }
    if (CanFocus() && !Focused()) {
        SetFocus();
    }
    const B hit = ButtonAt(x, y);
    if (hit == B::cbNone) {
        return;
    }
    // With nothing in memory, MC and MR do not react to the mouse. The keyboard goes straight to
    // PressButton and does not pass this test.
    if ((hit == B::cbDadClear || hit == B::cbDadRecall) && engine_->Memory() == 0) {
        return;
    }
    // The press is only remembered and shown here; MouseUp carries it out.
    pressedButton_ = hit;
    InvalidateButton(hit, true);
}

void TZivCustomCalculator::MouseMove(fw::ShiftState shift, int x, int y) {
    TZivCustomControl::MouseMove(shift, x, y);
    if (!sizingTape_) {
        return;
    }
    // Removes the line at its old position, which must happen before sizingPos_ changes, or the
    // old line would stay on the screen.
    DrawSizingLine();
    const int top = tape_->Top() + kMinTapeHeight;
    const int bottom = Height() - kMinTapeHeight;
    sizingPos_ = y + 2;
    // Keeps the line at least 30 pixels below the tape's top and 30 above the control's bottom. In
    // a control 140 high, y = 115 becomes 117 and is held at 110.
    if (sizingPos_ < top) {
        sizingPos_ = top;
    } else if (sizingPos_ > bottom) {
        sizingPos_ = bottom;
    }
    DrawSizingLine();
}

void TZivCustomCalculator::MouseUp(fw::MouseButton button, fw::ShiftState shift, int x, int y) {
    if (sizingTape_) {
        DrawSizingLine();
        sizingTape_ = false;
        tape_->SetHeight(sizingPos_ - 8);
        cCalculateLook();
        Repaint();
        TZivCustomControl::MouseUp(button, shift, x, y);
        return;
    }
    const B pressed = pressedButton_;
    if (pressed != B::cbNone) {
        InvalidateButton(pressed, false);
        // The press counts only if the mouse is released over the same key; dragging off it first
        // cancels the press. pressedButton_ stays set while PressButton runs and is cleared before
        // the final repaint.
        if (buttons_[Index(pressed)].position.Contains(fw::Point{x, y})) {
            PressButton(pressed);
        }
        pressedButton_ = B::cbNone;
        InvalidateButton(pressed, true);
    }
    TZivCustomControl::MouseUp(button, shift, x, y);
}

// ---- Focus ----

void TZivCustomCalculator::DoEnter() {
    TZivCustomControl::DoEnter();
    InvalidateButton(B::cbEqual, false);
}

void TZivCustomCalculator::DoExit() {
    TZivCustomControl::DoExit();
    InvalidateButton(B::cbEqual, false);
}

// ---- Keyboard ----

void TZivCustomCalculator::KeyDown(uint16_t& key, fw::ShiftState shift) {
    TZivCustomControl::KeyDown(key, shift);
    // Delete and F9 produce no character, so they are handled here and not in KeyPress, and only
    // without Shift, Alt or Ctrl.
    if ((shift & (fw::ssShift | fw::ssAlt | fw::ssCtrl)) != 0) {
        return;
    }
    switch (key) {
    case fw::VK_DELETE:
        PressButton(B::cbClearEntry);
        break;
    case fw::VK_F9:
        PressButton(B::cbChangeSign);
        break;
    default:
        break;
    }
}

void TZivCustomCalculator::KeyPress(char& key) {
    TZivCustomControl::KeyPress(key);
    // Read after the base call, which receives the key by reference and may change it.
    const char c = key;
    if (c >= '0' && c <= '9') {
        PressButton(static_cast<B>(static_cast<int>(B::cb0) + (c - '0')));
        return;
    }
    // The point is accepted whatever the regional separator is, so the numeric keypad and pasted
    // figures work in either case.
    if (c == '.' || c == DecimalSeparator()) {
        PressButton(B::cbDecimal);
        return;
    }
    for (const auto& [typed, button] : kTypedButtons) {
        if (c == typed) {
            PressButton(button);
            return;
        }
    }
    if (c == '\x03') { // Ctrl+C
        CopyToClipboard();
    } else if (c == '\x16') { // Ctrl+V
        PasteFromClipboard();
    }
}

// ---- Clipboard ----

void TZivCustomCalculator::CopyToClipboard() {
    // Copies the caption exactly as displayed, including any trailing blank such as the one in the
    // initial "0 ".
    fw::SetClipboardText(panel_->Caption());
}

void TZivCustomCalculator::PasteFromClipboard() {
    const std::string text = fw::GetClipboardText();
    if (text.empty()) {
        return;
    }
    // Reached only with some text, so an empty clipboard leaves the calculation alone, while text
    // without a single usable character still clears it.
    cClearAll();
    const char separator = DecimalSeparator();
    for (char c : text) {
        // Characters outside this set are skipped, so letters and control codes cannot trigger
        // keys such as r or Escape. "12 + 3 =" is typed as 12+3=, and with a point as separator
        // "1,234.50" becomes 1234.50.
        const bool taken = (c >= '0' && c <= '9') || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' ||
                           c == '/' || c == '=' || c == separator;
        if (taken) {
            KeyPress(c);
        }
    }
}

} // namespace kx::widgets
