// The report view's list: lines composed on one off-screen row bitmap as wide as all columns and copied to the
// window from the horizontal position; cells laid out by the header's sections; group rows with an expander
// box, their value, count and totals; expanding and collapsing on the expander side; multi-select kept in the
// report's index.
#include "app/widgets/reportview/ZivRvListBox.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/reportview/ZivRvGlyphs.h"
#include "app/widgets/reportview/ZivRvHeader.h"
#include "app/widgets/reportview/ZivRvOptions.h"
#include "framework/Cursors.h"
#include "framework/Format.h"
#include "framework/HintWindow.h"
#include "framework/Messages.h"
#include "framework/Panel.h"

#include <algorithm>

namespace kx::widgets {

namespace {

// Pixels added to the measured height of the sample text of a row.
constexpr int32_t kRowExtra = 3;
// Pixels the left and right commands scroll the report sideways.
constexpr int32_t kKeyScroll = 10;
// Without a header, a press on a group line at most this far right is on the expander side.
constexpr int32_t kExpanderSideWithoutHeader = 100;
// Flags of a group line's text: left, vertically centred, one line, no prefix characters.
constexpr uint32_t kGroupTextFlags = fw::DT_LEFT | fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX;

uint32_t AlignmentFlags(TAlignment alignment) {
    uint32_t flags = fw::DT_VCENTER | fw::DT_SINGLELINE | fw::DT_NOPREFIX;
    switch (alignment) {
    case TAlignment::taRightJustify:
        flags |= fw::DT_RIGHT;
        break;
    case TAlignment::taCenter:
        flags |= fw::DT_CENTER;
        break;
    case TAlignment::taLeftJustify:
        flags |= fw::DT_LEFT;
        break;
    }
    return flags;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Text cut to Width with an ellipsis, at least one character kept; empty stays empty. A long text is first
// shortened to the shortest prefix that is already too wide (found by halving), so that the cut, which
// drops one character at a time, gives the same result without measuring thousands of prefixes.
std::string CutToWidth(fw::Canvas& canvas, const std::string& text, int32_t width) {
    if (text.empty()) {
        return {};
    }
    if (canvas.TextWidth(text) <= width) {
        return text;
    }
    std::string shortened = text;
    constexpr size_t kShortText = 64;
    if (text.size() > kShortText) {
        size_t low = 1;
        size_t high = text.size();
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (canvas.TextWidth(text.substr(0, middle)) > width) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        size_t end = low;
        while (end < text.size() && IsContinuationByte(text[end])) {
            ++end;
        }
        shortened = text.substr(0, end);
    }
    return GetDisplayString(canvas, shortened, 1, width);
}

// Fills a rectangle with the grid lines' pattern and returns the brush to a plain colour.
void FillGridLine(fw::Canvas& canvas, const fw::Rect& r, fw::Color backColor) {
    canvas.GetBrush().SetBitmap(&ReportGridPattern());
    canvas.FillRect(r);
    canvas.GetBrush().SetBitmap(nullptr);
    canvas.GetBrush().SetColor(backColor);
}

} // namespace

TZivRVListBox::TZivRVListBox(fw::Component* owner) : TZivCustomVirtualListBox(owner), rowColor_(GetColor()) {
    SetRowExtra(kRowExtra);
}

TZivRVListBox::~TZivRVListBox() = default;

// ---- properties ---------------------------------------------------------------------------------------------

void TZivRVListBox::SetGridLines(TZivRVGridLines value) {
    if (value == gridLines_) {
        return;
    }
    gridLines_ = value;
    if (HandleAllocated()) {
        Invalidate();
    }
}

void TZivRVListBox::SetMultiSelect(bool value) {
    StoreMultiSelect(value);
}

void TZivRVListBox::vlbCalcFontFields() {
    TZivCustomVirtualListBox::vlbCalcFontFields();
    if (owner_ == nullptr || header_ == nullptr || footer_ == nullptr || owner_->ReportDestroying() ||
        owner_->Destroying()) {
        return;
    }
    const int32_t headerHeight = owner_->Options().HeaderLines() * RowHeight() + 2;
    header_->SetHeight(headerHeight);
    owner_->HeaderPanel().SetHeight(headerHeight);
    const int32_t footerHeight = RowHeight() + 2;
    footer_->SetHeight(footerHeight);
    owner_->FooterPanel().SetHeight(footerHeight);
}

bool TZivRVListBox::DoOnIsSelected(int32_t index) {
    if (Designing()) {
        return false;
    }
    bool selected = index == ItemIndex();
    if (MultiSelect() && owner_ != nullptr && IndexReadable() && index >= 0 && index < owner_->GetLines()) {
        selected = owner_->GetSelected(index);
    }
    if (selected && owner_ != nullptr && owner_->HideSelection() && !Focused()) {
        selected = false;
    }
    return selected;
}

void TZivRVListBox::SimulatedClick() {
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{simulatedClick_};
    simulatedClick_ = true;
    TZivCustomVirtualListBox::SimulatedClick();
}

// ---- helpers ------------------------------------------------------------------------------------------------

bool TZivRVListBox::IndexReadable() const {
    return owner_ != nullptr && owner_->CurrentIndex() != nullptr && owner_->IndexUpdateCount() == 0;
}

TZivRvViewField* TZivRVListBox::ViewFieldAt(int32_t index) const {
    TZivRVView* view = owner_ != nullptr ? owner_->ActiveViewObject() : nullptr;
    if (view == nullptr || index < 0 || index >= view->ViewFields().GetCount()) {
        return nullptr;
    }
    return view->GetViewFieldEx(index);
}

int32_t TZivRVListBox::CellRight(int32_t left, int32_t index) const {
    const TZivButtonHeaderSection* section = header_->GetSection(index);
    return left + (section != nullptr ? section->Width() : 0) - header_->TextMargin();
}

void TZivRVListBox::InvalidateVisibleLines() {
    if (!HandleAllocated()) {
        return;
    }
    const int32_t rows = std::min(VisibleRows(), NumItems() - TopIndex());
    if (rows > 0) {
        InvalidateRect({0, 0, ClientWidth(), rows * RowHeight()});
    }
}

int32_t TZivRVListBox::LineAtY(int32_t y) const {
    if (y < 0 || y >= ClientHeight()) {
        return -1;
    }
    const int64_t line = int64_t{y / RowHeight()} + TopIndex();
    return line <= LastIndex() ? static_cast<int32_t>(line) : -1;
}

int32_t TZivRVListBox::ExpanderLineAt(fw::Point point) const {
    if (owner_ == nullptr || header_ == nullptr || NumItems() == 0 || !IndexReadable()) {
        return -1;
    }
    // Group lines exist only in grouped views.
    const int32_t line = LineAtY(point.Y);
    if (line == -1 || line >= owner_->GetLines() || !owner_->GetIsGroup(line) ||
        header_->GetSection(owner_->GetGroupColumn(line)) == nullptr) {
        return -1;
    }
    return OnExpanderSide(line, point.X) ? line : -1;
}

bool TZivRVListBox::OnExpanderSide(int32_t line, int32_t x) const {
    if (owner_ == nullptr || header_ == nullptr || line < 0) {
        return false;
    }
    // The press is taken where it lies in the full width of the columns.
    const int64_t at = int64_t{x} + owner_->HorzPosition();
    if (!owner_->HeaderPanel().Visible()) {
        return at <= kExpanderSideWithoutHeader;
    }
    const TZivButtonHeaderSection* section = header_->GetSection(owner_->GetGroupColumn(line));
    return section != nullptr && at <= section->PaintRect().Right;
}

// ---- focus, keys and the mouse --------------------------------------------------------------------------------

void TZivRVListBox::WMSetFocus(fw::Message& message) {
    TZivCustomVirtualListBox::WMSetFocus(message);
    // Selection colours and the focus rectangle depend on the focus.
    Invalidate();
}

void TZivRVListBox::WMKillFocus(fw::Message& message) {
    TZivCustomVirtualListBox::WMKillFocus(message);
    Invalidate();
}

void TZivRVListBox::WMKeyDown(fw::Message& message) {
    TZivController* controller = Controller();
    if (controller != nullptr && owner_ != nullptr && owner_->HasHorizontalBar()) {
        // The list translates the key again when it gets it: the processor's state is put back so that the
        // key counts once (a two-key sequence must not take it as its own second key).
        TZivCommandProcessor& commands = controller->EntryCommands();
        TZivProcessorState state{};
        uint8_t key = 0;
        uint8_t shift = 0;
        commands.GetState(state, key, shift);
        const uint16_t command = commands.Translate(message);
        if (command == ccLeft || command == ccRight) {
            owner_->HScrollPrim(command == ccLeft ? -kKeyScroll : kKeyScroll);
            message.Result = 0;
            return;
        }
        commands.SetState(state, key, shift);
    }
    TZivCustomVirtualListBox::WMKeyDown(message);
}

void TZivRVListBox::MouseMove(fw::ShiftState shift, int x, int y) {
    TZivCustomVirtualListBox::MouseMove(shift, x, y);
    if (owner_ == nullptr || owner_->ReportDestroying()) {
        return;
    }
    TZivController* controller = owner_->Controller();
    if (owner_->HoverTimerHandle() != -1 && controller != nullptr) {
        controller->TimerPool().ResetElapsedTime(owner_->HoverTimerHandle());
    }
    const fw::Point last = owner_->LastMousePos();
    if (x != last.X && y != last.Y) {
        if (owner_->HintWindow().HintShowing()) {
            owner_->HideHint();
        }
        owner_->SetHintSuppressed(false);
    }
    owner_->SetLastMousePos({x, y});
}

void TZivRVListBox::WndProc(fw::Message& message) {
    if (message.Msg == fw::CM_COLORCHANGED) {
        // A grouped view puts the list on the group colour, which then shows around and below the lines;
        // the data rows keep the colour the list had for them.
        const bool groupBackground = owner_ != nullptr && owner_->GetIsGrouped() && GetColor() == owner_->GroupColor();
        if (!groupBackground) {
            rowColor_ = GetColor();
        }
    }
    TZivCustomVirtualListBox::WndProc(message);
}

void TZivRVListBox::WMLButtonDown(fw::Message& message) {
    if (ExpanderLineAt(fw::PointFromLParam(message.LParam)) != -1) {
        // Opening or closing a group leaves the focus where it is.
        struct Restore {
            TZivRVListBox* list;
            ~Restore() { list->SetSkipFocusOnPress(false); }
        } restore{this};
        SetSkipFocusOnPress(true);
        TZivCustomVirtualListBox::WMLButtonDown(message);
        return;
    }
    TZivCustomVirtualListBox::WMLButtonDown(message);
}

void TZivRVListBox::Click() {
    if (owner_ == nullptr) {
        TZivCustomVirtualListBox::Click();
        return;
    }
    // A group opening or closing moves the current line, which the base reports as a click of its own: that
    // one belongs to the click being handled and is not passed on.
    if (owner_->GetIsBusy() || inClick_) {
        return;
    }
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{inClick_};
    inClick_ = true;
    const int32_t line = simulatedClick_ ? -1 : ExpanderLineAt(ScreenToClient(fw::GetCursorPos()));
    if (line != -1) {
        // A click on the expander side opens or closes the group and is not passed on as a click.
        const int32_t before = ItemIndex();
        void* beforeRow = before != -1 && before < owner_->GetLines() && !owner_->GetIsGroup(before)
                              ? owner_->GetData(before)
                              : nullptr;
        TZivRvIndexGroup* group = owner_->GetGroupRef(line);
        const bool expanded = !owner_->GetExpanded(group);
        owner_->SetExpanded(group, expanded);
        if (expanded) {
            owner_->MakeGroupVisible(group);
        }
        if (!MultiSelect() && beforeRow != nullptr) {
            const int32_t again = owner_->GetOffsetOfData(beforeRow);
            if (again != -1) {
                SetItemIndex(again);
            }
        }
        return;
    }
    TZivCustomVirtualListBox::Click();
    owner_->Click();
}

void TZivRVListBox::MoveItemIndex(int32_t index) {
    struct Reset {
        bool& flag;
        bool before;
        ~Reset() { flag = before; }
    } reset{keepSelection_, keepSelection_};
    keepSelection_ = true;
    SetItemIndex(index);
}

void TZivRVListBox::DoOnSelect(int32_t index, bool selected) {
    if (Designing() || inClick_ || keepSelection_ || !MultiSelect() || owner_ == nullptr || !IndexReadable()) {
        return;
    }
    if (index == -1) {
        owner_->InternalSelectAll(selected);
    } else if (index >= 0 && index < owner_->GetLines() && owner_->GetSelected(index) != selected) {
        owner_->SetSelected(index, selected);
    }
    InvalidateVisibleLines();
}

// ---- hover text -------------------------------------------------------------------------------------------------

std::string TZivRVListBox::GetStringAtPos(fw::Point point) {
    if (owner_ == nullptr || header_ == nullptr || !HandleAllocated() || !IndexReadable()) {
        return {};
    }
    point.X += owner_->HorzPosition();
    const int32_t lines = owner_->GetLines();
    const int64_t rows = std::min<int64_t>(VisibleRows(), NumItems());
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t line = int64_t{TopIndex()} + i;
        if (line >= lines) {
            break;
        }
        if (point.Y >= i * RowHeight() && point.Y < (i + 1) * RowHeight()) {
            std::string text = CutTextAt(static_cast<int32_t>(line), point.X);
            if (!text.empty()) {
                return text;
            }
        }
    }
    return {};
}

std::string TZivRVListBox::CutTextAt(int32_t line, int32_t x) {
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    void* data = owner_->GetData(line);
    if (data == nullptr) {
        return {};
    }
    const int32_t sections = header_->GetSectionCount();
    if (owner_->GetIsGroup(line)) {
        // The group's text runs from the end of the group column to the end of the columns.
        const int32_t groupColumn = owner_->GetGroupColumn(line);
        if (header_->GetSection(groupColumn) == nullptr) {
            return {};
        }
        int32_t left = 1;
        for (int32_t i = 0; i <= groupColumn; ++i) {
            left += header_->GetSection(i)->Width();
        }
        const int32_t right = owner_->ClientWidth() + owner_->HorzRange();
        if (x < left || x >= right) {
            return {};
        }
        std::string text = owner_->GroupLineText(data, groupColumn, owner_->GetGroupRef(line));
        return canvas.TextWidth(text) > right - left ? text : std::string();
    }
    const bool narrowed = owner_->Options().HeaderDrawingStyle() != TZivBHDrawingStyle::bhsFlat;
    int32_t left = 1;
    for (int32_t i = 0; i < sections; ++i) {
        const int32_t right = CellRight(left, i);
        if (x >= left && x < right) {
            TZivRvViewField* viewField = ViewFieldAt(i);
            TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
            if (field == nullptr || viewField->GroupBy()) {
                return {};
            }
            const int32_t room = (right - (narrowed ? 1 : 0) - 4) - (left + 2);
            std::string text = owner_->GetFieldAsString(data, field->FieldIndex());
            return canvas.TextWidth(text) > room ? text : std::string();
        }
        left = right + 1;
    }
    return {};
}

// ---- painting ---------------------------------------------------------------------------------------------------

void TZivRVListBox::Paint() {
    if (owner_ == nullptr) {
        TZivCustomVirtualListBox::Paint();
        return;
    }
    if (UpdateCount() > 0 || owner_->UpdateCount() > 0) {
        return;
    }
    owner_->HideHint();
    fw::Canvas& canvas = GetCanvas();
    canvas.SetFont(GetFont());
    canvas.SetBkMode(fw::TRANSPARENT);
    const fw::Rect clip = canvas.ClipRect();
    const fw::Color background = GetColor();
    if (!IndexReadable() || header_ == nullptr) {
        // No lines to show: the list is its background.
        canvas.GetBrush().SetColor(background);
        canvas.FillRect(clip);
        RedrawSizer();
        return;
    }
    const int32_t width = ClientWidth();
    const int64_t rows = std::min<int64_t>(VisibleRows(), NumItems());
    for (int64_t i = 0; i < rows; ++i) {
        const int64_t line = int64_t{TopIndex()} + i;
        if (line > LastIndex()) {
            break;
        }
        const fw::Rect rect{0, static_cast<int>(i * RowHeight()), width, static_cast<int>((i + 1) * RowHeight())};
        focusLeft_ = 0;
        if (!rect.Intersect(clip).IsEmpty()) {
            InternalDrawItem(static_cast<int32_t>(line), rect);
        }
    }
    const int64_t bottom = std::max<int64_t>(rows, 0) * RowHeight();
    if (bottom < ClientHeight()) {
        canvas.GetBrush().SetColor(background);
        canvas.FillRect({0, static_cast<int>(bottom), width, ClientHeight()});
    }
    RedrawSizer();
}

void TZivRVListBox::RedrawSizer() {
    // While a column edge is dragged the header keeps an exclusive-or line on the list and takes it away by
    // drawing it once more. The paint has just covered that line where it painted, so it is drawn again
    // there (the paint canvas clips to the painted area): the picture keeps exactly one line, and the
    // header's next removal leaves nothing behind.
    if (header_ != nullptr && header_->SizerShown()) {
        header_->HideShowSizer(header_->SizerX());
    }
}

void TZivRVListBox::InternalDrawItem(int32_t index, const fw::Rect& rect) {
    fw::Canvas& target = GetCanvas();
    const int32_t width = owner_->ClientWidth() + owner_->HorzRange();
    const int32_t height = rect.Bottom - rect.Top + 1;
    if (width <= 0 || height <= 1) {
        return;
    }
    // One bitmap serves every line; it is made anew only when the columns' full width or the row height
    // changed, so a narrower window never leaves pixels of a wider one behind.
    if (rowBitmap_ && (rowBitmap_->Width() != width || rowBitmap_->Height() != height)) {
        rowBitmap_.reset();
    }
    if (!rowBitmap_) {
        rowBitmap_ = std::make_unique<fw::Bitmap>(width, height);
        rowBitmap_->GetCanvas().SetBkMode(fw::TRANSPARENT);
    }
    fw::Canvas& canvas = rowBitmap_->GetCanvas();
    // The list's font may have changed without changing the row height, which keeps the bitmap: it takes the
    // font for every line.
    canvas.SetFont(GetFont());

    const bool selected = DoOnIsSelected(index);
    fw::Color textColor = GetFont().GetColor();
    fw::Color backColor = rowColor_;
    if (selected) {
        textColor = SelectColor().TextColor();
        backColor = SelectColor().BackColor();
    } else {
        DoOnGetItemColor(index, textColor, backColor);
    }
    canvas.GetBrush().SetBitmap(nullptr);
    canvas.GetBrush().SetColor(backColor);
    canvas.GetFont().SetColor(textColor);
    const fw::Rect r{0, 0, width, rect.Bottom - rect.Top};

    if (index >= owner_->GetLines()) {
        canvas.FillRect(r);
    } else if (!owner_->GetIsGroup(index)) {
        canvas.FillRect(r);
        if (void* data = owner_->GetData(index)) {
            DrawItem(canvas, data, r, textColor, backColor, selected);
        }
        if (index == FocusedIndex()) {
            vlbDrawFocusRect(canvas, focusLeft_, width - 1, index);
        }
    } else {
        // A group line not recoloured by the owner shows in the group colour.
        if (backColor == rowColor_) {
            backColor = owner_->GroupColor();
            canvas.GetBrush().SetColor(backColor);
        }
        canvas.FillRect(r);
        void* data = owner_->GetData(index);
        const int32_t groupColumn = owner_->GetGroupColumn(index);
        TZivRvIndexGroup* groupRef = owner_->GetGroupRef(index);
        focusLeft_ = 0;
        DrawGroupItem(canvas, data, groupColumn, owner_->GetExpanded(groupRef), r, textColor, backColor, groupRef,
                      selected);
        TZivRVView* view = owner_->ActiveViewObject();
        if (view != nullptr && view->ShowGroupTotals()) {
            DrawItemG(canvas, data, r, textColor, backColor, groupRef, selected);
        }
        if (index == FocusedIndex()) {
            vlbDrawFocusRect(canvas, focusLeft_, width - 1, index);
        }
    }

    const int32_t position = owner_->HorzPosition();
    target.SetCopyMode(fw::SRCCOPY);
    target.CopyRect(rect, canvas, {position, 0, position + rect.Width(), rect.Bottom - rect.Top});
}

void TZivRVListBox::DrawItem(fw::Canvas& canvas, void* data, const fw::Rect& rect, fw::Color textColor,
                             fw::Color backColor, bool selected) {
    const bool narrowed = owner_->Options().HeaderDrawingStyle() != TZivBHDrawingStyle::bhsFlat;
    const bool verticalLines = gridLines_ == TZivRVGridLines::glVertical || gridLines_ == TZivRVGridLines::glBoth;
    const int32_t sections = header_->GetSectionCount();
    fw::Rect cell = rect;
    cell.Left = 1;
    for (int32_t i = 0; i < sections; ++i) {
        cell.Right = CellRight(cell.Left, i);
        TZivRvViewField* viewField = ViewFieldAt(i);
        if (viewField != nullptr && viewField->GroupBy()) {
            // Grouping columns carry no text: they show the group colour down the rows.
            canvas.GetBrush().SetColor(owner_->GroupColor());
            canvas.FillRect(cell.Inflated(1, 1));
            canvas.GetBrush().SetColor(backColor);
            focusLeft_ = cell.Right + 1;
        } else {
            if (narrowed) {
                --cell.Right;
            }
            canvas.GetBrush().SetColor(backColor);
            TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
            const uint32_t flags = AlignmentFlags(field != nullptr ? field->Alignment() : TAlignment::taLeftJustify);
            fw::Rect textRect{cell.Left + 2, cell.Top, cell.Right - 4, cell.Bottom};
            const std::string text = field != nullptr ? owner_->GetFieldAsString(data, field->FieldIndex()) : "";
            canvas.GetFont().SetColor(textColor);
            const std::string shown = CutToWidth(canvas, text, textRect.Width());
            if (viewField != nullptr && viewField->OwnerDraw()) {
                owner_->DoDrawViewField(canvas, data, field, viewField, flags, selected, false, i, textRect, text,
                                        shown);
            } else if (!shown.empty()) {
                canvas.DrawText(shown, textRect, flags);
            }
            if (verticalLines) {
                FillGridLine(canvas, {cell.Right - 2, cell.Top, cell.Right - 1, cell.Bottom}, backColor);
            }
            if (narrowed) {
                ++cell.Right;
            }
        }
        cell.Left = cell.Right + 1;
    }
    if (gridLines_ == TZivRVGridLines::glHorizontal || gridLines_ == TZivRVGridLines::glBoth) {
        FillGridLine(canvas, {rect.Left, rect.Bottom - 1, rect.Right + 1, rect.Bottom}, backColor);
    }
}

void TZivRVListBox::DrawGroupItem(fw::Canvas& canvas, void* data, int32_t groupColumn, bool expanded,
                                  const fw::Rect& rect, fw::Color textColor, fw::Color backColor,
                                  TZivRvIndexGroup* groupRef, bool selected) {
    const int32_t sections = header_->GetSectionCount();
    int32_t x = 1;
    for (int32_t i = 0; i < sections && i < groupColumn; ++i) {
        x += header_->GetSection(i)->Width();
    }
    if (groupColumn >= 0 && groupColumn < sections) {
        // The expander: a square push button with a minus, and a plus while the group is collapsed.
        const int32_t side = (rect.Bottom - 2) - (rect.Top + 2);
        const fw::Rect box{x + 2, rect.Top + 2, x + 2 + side, rect.Top + 2 + side};
        canvas.DrawFrameControl(box, fw::DFC_BUTTON, fw::DFCS_BUTTONPUSH);
        const int32_t half = side / 2;
        canvas.GetPen().SetColor(fw::clBtnText);
        canvas.MoveTo(box.Left + half - 3, box.Top + half - 1);
        canvas.LineTo(box.Left + half + 2, box.Top + half - 1);
        if (!expanded) {
            canvas.MoveTo(box.Left + half - 1, box.Top + half - 3);
            canvas.LineTo(box.Left + half - 1, box.Top + half + 2);
        }

        const std::string text = owner_->GroupLineText(data, groupColumn, groupRef);
        canvas.GetBrush().SetColor(backColor);
        canvas.GetFont().SetColor(textColor);
        fw::Rect textRect{x + header_->GetSection(groupColumn)->Width(), rect.Top, rect.Right, rect.Bottom};
        const std::string shown = CutToWidth(canvas, text, textRect.Width());
        TZivRvViewField* viewField = ViewFieldAt(groupColumn);
        if (viewField != nullptr && viewField->OwnerDraw()) {
            owner_->DoDrawViewField(canvas, data, viewField->Field(), viewField, kGroupTextFlags, selected, true,
                                    groupColumn, textRect, text, shown);
        } else if (!shown.empty()) {
            canvas.DrawText(shown, textRect, kGroupTextFlags);
        }
    }
    // Group rows draw their line one pixel higher than data rows and have no vertical lines.
    if (gridLines_ == TZivRVGridLines::glHorizontal || gridLines_ == TZivRVGridLines::glBoth) {
        FillGridLine(canvas, {rect.Left, rect.Bottom - 2, rect.Right + 1, rect.Bottom - 1}, backColor);
    }
}

void TZivRVListBox::DrawItemG(fw::Canvas& canvas, void* data, const fw::Rect& rect, fw::Color textColor,
                              fw::Color backColor, TZivRvIndexGroup* groupRef, bool selected) {
    const int32_t sections = header_->GetSectionCount();
    fw::Rect cell = rect;
    cell.Left = 1;
    for (int32_t i = 0; i < sections; ++i) {
        cell.Right = CellRight(cell.Left, i);
        TZivRvViewField* viewField = ViewFieldAt(i);
        TZivRvField* field = viewField != nullptr ? viewField->Field() : nullptr;
        if (field != nullptr && !viewField->GroupBy() && viewField->ComputeTotals()) {
            const uint32_t flags = AlignmentFlags(field->Alignment());
            fw::Rect textRect{cell.Left + 2, cell.Top, cell.Right - 3, cell.Bottom};
            const std::string text = owner_->DoGetGroupString(field->FieldIndex(), groupRef);
            canvas.GetBrush().SetColor(backColor);
            canvas.GetFont().SetColor(textColor);
            const std::string shown = CutToWidth(canvas, text, textRect.Width());
            if (viewField->OwnerDraw()) {
                owner_->DoDrawViewField(canvas, data, field, viewField, flags, selected, true, i, textRect, text,
                                        shown);
            } else if (!shown.empty()) {
                canvas.DrawText(shown, textRect, flags);
            }
        }
        cell.Left = cell.Right + 1;
    }
}

void TZivRVListBox::vlbDrawFocusRect(fw::Canvas& canvas, int32_t left, int32_t right, int32_t index) {
    index = std::max(index, 0);
    if (Focused() && index >= TopIndex() && int64_t{index} <= int64_t{TopIndex()} + VisibleRows() - 1) {
        canvas.DrawFocusRect({left, 0, right, RowHeight()});
    }
    focusLine_ = index;
}

} // namespace kx::widgets
