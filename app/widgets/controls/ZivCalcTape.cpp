/*
 * Keeps the calculator's paper tape in an owner-drawn list box that is created only when first
 * needed. Each written line goes through Add, DeleteFirst and ScrollToEnd in that order, so blank
 * filler lines are used up first, lineCount_ follows the box and the newest line stays in view.
 * Visibility, size, colour and font are also held in fields, from which ValidateListBox builds the
 * box. Double-clicking a line hands its number back to the calculator as an operand.
 */
#include "app/widgets/controls/ZivCalcTape.h"

#include "app/widgets/controls/ZivCalculator.h"
#include "framework/FloatFormat.h"
#include "framework/PainterCanvas.h"
#include "framework/RegionalSettings.h"

#include <algorithm>

namespace kx::widgets {

namespace {

// A cleared tape starts with this many empty lines, which written lines then displace one by one.
constexpr int kBlankLines = 30;
constexpr fw::Color kRed = 0x0000FF;

// A separator line is one character repeated (a value line always holds more than one character).
bool IsSeparatorLine(const std::string& line) {
    return !line.empty() && line.find_first_not_of(line[0]) == std::string::npos;
}

// A value line whose value fills its field, so that it begins with the value itself ("0.25", "-12.00",
// "123"): it still has the blank before its mark column. Item-count lines ("003") have none.
bool IsFullValueLine(const std::string& line, int markWidth) {
    // The subtraction can wrap on a short line, so the size test below must come before markStart
    // is used as an index. With a mark width of 3, "0.25 =  " has 8 characters, markStart is 5 and
    // line[4] is the blank looked for; "003" fails the size test.
    const size_t markStart = line.size() - static_cast<size_t>(std::max(0, markWidth));
    if (line.size() < static_cast<size_t>(std::max(0, markWidth)) + 2 || line[markStart - 1] != ' ') {
        return false;
    }
    const char first = line[0];
    return (first >= '0' && first <= '9') || first == '-' || first == fw::CurrentRegionalSettings().DecimalSeparator;
}

} // namespace

TZivCalcTape::TZivCalcTape(TZivCustomCalculator* owner, int32_t markWidth)
    : owner_(owner), markWidth_(markWidth), font_(std::make_unique<fw::Font>()) {
    font_->SetName("Courier New");
    font_->SetSize(10);
    font_->SetStyle({});
}

// The box's handlers capture this tape, so they must be detached before it goes. The box itself is
// not deleted here because the calculator was given as its owner.
TZivCalcTape::~TZivCalcTape() {
    if (listBox_) {
        // The list box belongs to the calculator and may outlive the tape for a moment.
        listBox_->OnDrawItem = nullptr;
        listBox_->OnClick = nullptr;
        listBox_->OnDblClick = nullptr;
    }
}

// At run time an existing box is enough; in the designer its window handle must exist too before
// lines are put in.
bool TZivCalcTape::ListBoxUsable() const {
    return listBox_ && (!owner_->Designing() || listBox_->HandleAllocated());
}

// Every path that needs the box calls this first; once the box exists it does nothing. It may run
// while the tape is hidden, in which case the box is created invisible.
void TZivCalcTape::ValidateListBox() {
    if (listBox_) {
        return;
    }
    auto* box = new fw::ListBox(owner_);
    // Set before the rest of the setup, because InitializeTape at the end works through listBox_.
    listBox_ = box;
    box->SetStyle(fw::ListBoxStyle::lbOwnerDrawFixed);
    box->OnClick = [this](fw::Object* sender) { taOnClick(sender); };
    box->OnDblClick = [this](fw::Object* sender) { taOnDblClick(sender); };
    box->OnDrawItem = [this](fw::WinControl* control, int index, const fw::Rect& rect, uint32_t state) {
        taOnDrawItem(control, index, rect, state);
    };
    box->SetParent(owner_);
    box->SetParentFont(false);
    box->SetParentCtl3D(true);
    box->SetColor(tapeColor_);
    box->SetVisible(visible_);
    box->SetBounds(box->Left(), box->Top(), width_, height_);
    box->GetFont().Assign(*font_);
    // Hooked up only now that there is a box to copy to; font changes made earlier arrive through
    // the Assign above.
    font_->OnChange = [this](fw::Object* sender) { taTapeFontChange(sender); };
    box->SetTabStop(false);
    // A new box has no filler lines yet, so the flag is reset to let InitializeTape put them in.
    initialized_ = false;
    InitializeTape();
}

// Fills the box once. If the box is not usable yet, initialized_ stays false and a later call can
// still do the work without wiping a tape already in use.
void TZivCalcTape::InitializeTape() {
    if (ListBoxUsable() && !initialized_) {
        ClearTape();
        initialized_ = true;
    }
}

void TZivCalcTape::ClearTape() {
    if (!ListBoxUsable()) {
        return;
    }
    lineCount_ = kBlankLines;
    listBox_->Clear();
    for (int i = 0; i < kBlankLines; ++i) {
        listBox_->AddItem("");
    }
    ScrollToEnd();
}

// Only appends; lineCount_ is not touched. Callers must follow with DeleteFirst, which settles the
// count, and then ScrollToEnd.
void TZivCalcTape::Add(const std::string& s) {
    ValidateListBox();
    listBox_->AddItem(s);
}

// With a width of 20 and a mark width of 3 the field is 16, so "5.00" gets 12 blanks before it,
// then one blank and "+  ", 20 characters in all.
void TZivCalcTape::AddToTape(const std::string& value, const std::string& mark) {
    // One line length for every value line: the value right-aligned in width - mark width - 1
    // characters, one blank, the mark left-aligned in the mark column. A value too long for its field
    // keeps all its characters.
    const int field = std::max(0, widthInChars_ - markWidth_ - 1);
    std::string line(static_cast<size_t>(std::max(0, field - static_cast<int>(value.size()))), ' ');
    line += value;
    line += ' ';
    // A mark longer than the column is cut and a shorter one padded, so the column width is the
    // same on each value line.
    std::string column = mark.substr(0, static_cast<size_t>(std::max(0, markWidth_)));
    column.resize(static_cast<size_t>(std::max(0, markWidth_)), ' ');
    line += column;
    Add(line);
    DeleteFirst();
    ScrollToEnd();
}

void TZivCalcTape::AddToTapeLeft(const std::string& s) {
    Add(s);
    DeleteFirst();
    ScrollToEnd();
}

void TZivCalcTape::SpaceTape(char c) {
    Add(std::string(static_cast<size_t>(std::max(0, widthInChars_)), c));
    DeleteFirst();
    ScrollToEnd();
}

// Balances the line just added. If a filler line is still on top it is removed and the count
// stays; otherwise the tape has grown by one. After a clear, 30 lines replace the filler and the
// 31st raises lineCount_ to 31.
void TZivCalcTape::DeleteFirst() {
    if (!listBox_) {
        return;
    }
    if (listBox_->Count() > 0 && listBox_->Item(0).empty()) {
        listBox_->DeleteItem(0);
    } else {
        ++lineCount_;
    }
}

// Refits the lines already on the tape to the current widthInChars_, so that values written at
// another width line up with new ones.
void TZivCalcTape::RefreshDisplays() {
    if (!listBox_ || !listBox_->HandleAllocated() || !showTape_) {
        return;
    }
    const int count = listBox_->Count();
    for (int i = 0; i < count; ++i) {
        std::string line = listBox_->Item(i);
        if (line.empty()) {
            continue;
        }
        // Positive when the line is too short for the tape, negative when it is too long. Going
        // from 20 to 16 characters gives -4, and a value line then loses four leading blanks, or
        // stays as it is if it has fewer.
        const int d = widthInChars_ - static_cast<int>(line.size());
        std::string updated = line;
        if (line[0] == ' ') {
            if (d >= 0) {
                updated.insert(0, static_cast<size_t>(d), ' ');
            } else if (line.find_first_not_of(' ') >= static_cast<size_t>(-d)) {
                updated.erase(0, static_cast<size_t>(-d));
            }
        } else if (!(line[0] >= '0' && line[0] <= '9') && IsSeparatorLine(line)) {
            // Digits are ruled out above because an item count such as "111" also repeats one
            // character and must not be stretched.
            if (d >= 0) {
                updated.append(static_cast<size_t>(d), line[0]);
            }
        } else if (d >= 0 && IsFullValueLine(line, markWidth_)) {
            updated.insert(0, static_cast<size_t>(d), ' ');
        }
        if (updated != line) {
            listBox_->SetItem(i, updated);
        }
    }
    ScrollToEnd();
}

// The lower limit of 1 on the text height prevents a division by zero, and at least three lines
// are reported however small the box is.
int TZivCalcTape::GetDisplayedItemCount() {
    if (!listBox_) {
        return 0;
    }
    fw::PainterCanvas measure;
    measure.SetFont(listBox_->GetFont());
    const int textHeight = std::max(1, measure.TextHeight(" 0123456789"));
    return std::max(3, listBox_->ClientHeight() / textHeight);
}

// Relies on lineCount_ matching the box: with 35 lines and 10 displayed, the top index becomes 25.
// A tape shorter than the page starts at 0.
void TZivCalcTape::ScrollToEnd() {
    if (!listBox_) {
        return;
    }
    // The last page: its last line at the bottom, never past it.
    listBox_->SetTopIndex(std::max(0, lineCount_ - GetDisplayedItemCount()));
}

// The caller owns the returned list. It includes the blank filler lines, and is empty when no box
// has been made.
std::unique_ptr<fw::StringList> TZivCalcTape::GetTape() const {
    auto lines = std::make_unique<fw::StringList>();
    if (listBox_) {
        const int count = listBox_->Count();
        for (int i = 0; i < count; ++i) {
            lines->Add(listBox_->Item(i));
        }
    }
    return lines;
}

void TZivCalcTape::SetTape(const fw::StringList& lines) {
    ValidateListBox();
    listBox_->Clear();
    for (int i = 0; i < lines.Count(); ++i) {
        listBox_->AddItem(lines.Strings(i));
    }
    // The count is taken from the box since no filler is added here. Empty lines at the start of
    // the given text are used up by later writes just like filler.
    lineCount_ = listBox_->Count();
    ScrollToEnd();
}

void TZivCalcTape::SetVisible(bool value) {
    visible_ = value;
    if (listBox_) {
        if (!value && listBox_->Visible()) {
            listBox_->SetVisible(false);
            if (owner_->Designing()) {
                // In the designer a hidden tape is also collapsed to height 0; height_ keeps the
                // real value, which is put back when the tape is shown again.
                listBox_->SetBounds(listBox_->Left(), listBox_->Top(), listBox_->Width(), 0);
            }
        } else if (value && !listBox_->Visible()) {
            listBox_->SetVisible(true);
            listBox_->SetBounds(listBox_->Left(), listBox_->Top(), listBox_->Width(), height_);
        }
    } else if (value) {
        // Hiding a tape that has no box creates nothing; the box is made the first time the tape
        // is shown.
        ValidateListBox();
        listBox_->SetVisible(true);
    }
}

int TZivCalcTape::Height() const {
    // A hidden box may have been collapsed to 0, so the stored height is reported instead.
    return visible_ && listBox_ ? listBox_->Height() : height_;
}

void TZivCalcTape::SetHeight(int value) {
    height_ = value;
    if (visible_) {
        ValidateListBox();
        listBox_->SetBounds(listBox_->Left(), listBox_->Top(), listBox_->Width(), value);
    }
}

int TZivCalcTape::Width() const {
    return visible_ && listBox_ ? listBox_->Width() : width_;
}

void TZivCalcTape::SetWidth(int value) {
    width_ = value;
    if (visible_) {
        ValidateListBox();
        listBox_->SetBounds(listBox_->Left(), listBox_->Top(), value, listBox_->Height());
    }
}

fw::Color TZivCalcTape::TapeColor() const {
    return visible_ && listBox_ ? listBox_->GetColor() : tapeColor_;
}

void TZivCalcTape::SetTapeColor(fw::Color value) {
    tapeColor_ = value;
    if (visible_) {
        ValidateListBox();
        listBox_->SetColor(value);
    }
}

// Not const, because asking for the position creates the box if there is none.
int TZivCalcTape::Top() {
    ValidateListBox();
    return listBox_->Top();
}

int TZivCalcTape::TopIndex() {
    ValidateListBox();
    return listBox_->TopIndex();
}

void TZivCalcTape::SetTopIndex(int value) {
    ValidateListBox();
    listBox_->SetTopIndex(value);
}

void TZivCalcTape::SetBounds(int left, int top, int width, int height) {
    ValidateListBox();
    listBox_->SetBounds(left, top, width, height);
}

void TZivCalcTape::SetFont(const fw::Font& font) {
    // An existing box gets the font through taTapeFontChange; otherwise ValidateListBox copies it
    // on creation.
    font_->Assign(font);
}

void TZivCalcTape::taOnDrawItem(fw::WinControl* control, int index, const fw::Rect& rect, uint32_t) {
    auto* box = static_cast<fw::ListBox*>(control);
    fw::Canvas& canvas = box->GetCanvas();
    // The brush and font colours are changed below, so both are saved here and put back at the
    // end.
    const fw::Color brushColor = canvas.GetBrush().GetColor();
    const fw::Color fontColor = canvas.GetFont().GetColor();
    canvas.GetBrush().SetColor(box->GetColor());
    canvas.FillRect(rect);
    std::string line = box->Item(index);
    const size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line[first] == '-') {
        canvas.GetFont().SetColor(kRed);
    }
    // Padding to the full width puts the final character in the tape's last column, also on short
    // lines such as item counts.
    if (static_cast<int>(line.size()) < widthInChars_) {
        line.append(static_cast<size_t>(widthInChars_ - static_cast<int>(line.size())), ' ');
    }
    if (!line.empty()) {
        // The last character is drawn apart from the rest so that its cell alone can be given a
        // red background.
        const std::string head = line.substr(0, line.size() - 1);
        canvas.SetBkMode(fw::TRANSPARENT);
        canvas.TextOut(rect.Left, rect.Top, head);
        const int x = rect.Left + canvas.TextWidth(head);
        // The paper runs out: from the MaxPaperCount-th written line on, the mark ends on red.
        int blanks = 0;
        for (int i = 0; i <= index; ++i) {
            if (box->Item(i).empty()) {
                ++blanks;
            }
        }
        const std::string last = line.substr(line.size() - 1);
        // Blank lines use no paper, so they are subtracted: index 12 with 5 blanks up to it counts
        // as 7.
        if (index - blanks >= maxPaperCount_) {
            canvas.GetBrush().SetColor(kRed);
            canvas.FillRect({x, rect.Top, x + canvas.TextWidth(last), rect.Bottom});
        }
        canvas.TextOut(x, rect.Top, last);
    }
    canvas.GetBrush().SetColor(brushColor);
    canvas.GetFont().SetColor(fontColor);
}

void TZivCalcTape::taOnClick(fw::Object*) {
    // Passes the focus on to the calculator instead of leaving it in the tape's list.
    if (owner_->CanFocus()) {
        owner_->SetFocus();
    }
}

void TZivCalcTape::taOnDblClick(fw::Object*) {
    if (!listBox_) {
        return;
    }
    const int index = listBox_->ItemIndex();
    if (index < 0 || index >= listBox_->Count()) {
        return;
    }
    std::string line = listBox_->Item(index);
    // Without its mark column (the mark and the blank before it).
    const size_t cut = static_cast<size_t>(std::max(0, markWidth_ + 1));
    line = line.size() > cut ? line.substr(0, line.size() - cut) : std::string();
    long double value = 0;
    // Separator lines and item counts leave nothing that reads as a number, so double-clicking
    // them does not change the calculator.
    if (!fw::TryStrToFloat(line, value)) {
        return;
    }
    owner_->SetDisplay(value);
    owner_->SetOperand(value);
    owner_->SetDisplayStr(line);
    // The recalled number is complete: the next digit starts a new one.
    owner_->entering_ = false;
    if (owner_->CanFocus()) {
        owner_->SetFocus();
    }
}

void TZivCalcTape::taTapeFontChange(fw::Object*) {
    // Copied whether or not the tape shows, so that a tape shown later has the font too.
    if (listBox_) {
        listBox_->GetFont().Assign(*font_);
    }
}

} // namespace kx::widgets
