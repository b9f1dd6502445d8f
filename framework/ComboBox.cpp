/*
 * Builds a combo box from three windows: the box, which draws the face and arrow and holds the
 * items and the choice; an edit part, made only for kinds with editable text; and a popup list.
 * Keys pressed in the edit part go to the box first, where BoxKey and BoxChar take those that
 * choose or drop, and the rest return to the editor. While the list is down the pointer only moves
 * itemIndex_, and CloseList then settles that or undoes it. Outcomes are sent to the box itself as
 * CN_COMMAND codes, which WndProc turns into the overridable methods and their events.
 */
#include "framework/ComboBox.h"

#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/PainterCanvas.h"
#include "framework/Screen.h"
#include "framework/ScrollBars.h"
#include "framework/SystemMetrics.h"
#include "framework/Text.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cctype>

namespace kx::fw {

namespace {

// Text begins with Prefix, regardless of ASCII case.
bool SameTextPrefix(const std::string& text, const std::string& prefix) {
    // Tested first so that text[i] below stays inside the text. An empty prefix matches every
    // text, so callers must rule it out themselves.
    if (prefix.size() > text.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: tolower is undefined for negative values, which is what characters
        // above 127 become where char is signed.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Watches the pointer over the edit part's line editor, which takes the mouse itself: the edit part's
// window hears of it as it would of the pointer over its own area (its place noted, hit-tested), and a
// press there closes the box's dropped list, as a press anywhere outside the list does.
class PointerWatch : public QObject {
public:
    // The parent is the line editor, so Qt deletes the filter together with it and nobody else has
    // to.
    PointerWatch(QObject* parent, WindowHandle window) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowHandle window_;
};

} // namespace

// The edit part of a drop-down box: its keys go to the box first, its focus counts as the box's.
class ComboEditPart : public CustomEdit {
public:
    explicit ComboEditPart(CustomComboBox& combo) : CustomEdit(&combo), combo_(combo) {
        // Tab stops at the box, whose SetFocus hands the focus on to this part; a stop here would
        // count the same control twice.
        SetTabStop(false);
        SetParentFont(true);
        // The box draws the frame; the edit part has none and keeps the height the box gives it.
        SetBorderStyle(BorderStyle::bsNone);
        SetAutoSize(false);
        SetParent(&combo);
    }

    // Keys make a round trip: from here to the box's WndProc, on to its DefaultHandler, and back
    // through EditKey if the box has no use for them. EditKey enters at
    // CustomEdit::DefaultHandler, because coming in through this method would send the key to the
    // box again without end.
    void WndProc(Message& message) override {
        switch (message.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
            combo_.WndProc(message);
            return;
        case WM_GETDLGCODE:
            // The box answers for its edit part, so the editor claims all keys as well while the
            // list is down.
            message.Result = combo_.Perform(WM_GETDLGCODE, message.WParam, message.LParam);
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            DefaultHandler(message);
            ShowFocus(message.Msg == WM_SETFOCUS);
            // A move between the box's own windows is no change of focus for the box.
            const WindowHandle other = message.WParam;
            // The parameter names the window on the other side of the move: the one losing the
            // focus for WM_SETFOCUS, the one gaining it for WM_KILLFOCUS. Relaying a move to or
            // from the box would close a dropped list and report a focus change that did not
            // happen.
            if (other == 0 || !combo_.HandleAllocated() || other != combo_.Handle()) {
                Message relayed{message.Msg, message.WParam, 0, 0};
                combo_.WndProc(relayed);
            }
            return;
        }
        case WM_NCHITTEST: {
            // The box gets a copy and its answer is dropped. This part always reports client area,
            // so it keeps its own mouse input.
            Message relayed{message.Msg, message.WParam, message.LParam, 0};
            combo_.WndProc(relayed);
            message.Result = HTCLIENT;
            return;
        }
        default:
            CustomEdit::WndProc(message);
            return;
        }
    }

    // Closing without choosing puts back the choice and text from before the list dropped.
    void PressedInEditor() {
        if (combo_.dropped_) {
            combo_.CloseList(false);
        }
    }

    // The box's keys handled, the rest edits the text.
    void EditKey(Message& message) { CustomEdit::DefaultHandler(message); }

protected:
    // The line editor belongs to the window, so it is looked up and given its filter each time a
    // window is made. Without mouse tracking Qt reports moves only while a button is held.
    void CreateWnd() override {
        CustomEdit::CreateWnd();
        if (auto* editor = qt::PeerOf(Handle())->findChild<QLineEdit*>()) {
            editor->setMouseTracking(true);
            editor->installEventFilter(new PointerWatch(editor, Handle()));
        }
    }

    // text_ follows each change, but only a text marked as modified goes on to the box.
    // EditChangedByUser drops the choice while the list is closed, so treating a text set by
    // ShowChoice as typing would lose the very choice being shown.
    void Change() override {
        CustomEdit::Change();
        combo_.text_ = Text();
        if (Modified()) {
            combo_.EditChangedByUser();
        }
    }

private:
    CustomComboBox& combo_;
};

bool PointerWatch::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (event->type() == QEvent::MouseMove || press) {
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Screen coordinates are used for both calls, since WM_NCHITTEST carries a screen
        // position.
        NoteCursorPos(window_, {global.x(), global.y()});
        SendMessage(window_, WM_NCHITTEST, 0, MakeLParam(global.x(), global.y()));
        if (press) {
            if (auto* edit = dynamic_cast<ComboEditPart*>(FindControl(window_))) {
                edit->PressedInEditor();
            }
        }
    }
    // The base class answers false, so the event still reaches the line editor and the caret and
    // selection work as usual.
    return QObject::eventFilter(watched, event);
}

// The dropped list: a popup window under the box whose rows the box draws.
class ComboListPart : public CustomControl {
public:
    explicit ComboListPart(CustomComboBox& combo) : CustomControl(&combo), combo_(combo) {
        // Hidden before it gets its parent, so it cannot show along with the box before OpenList
        // places it.
        SetVisible(false);
        SetParent(&combo);
    }

    bool withBar = false;
    int topIndex = 0;
    // The press that dropped the list may end over an item: that chooses it, as a press there would.
    bool pressed = false;

    // A number of items taken from DropDownCount, not measured from the window. Scrolling, paging
    // and the scroll bar all reckon with it.
    int VisibleRows() const { return std::max(1, combo_.DropDownCount()); }

    // Walks down from the top row adding up heights, as Paint does, so both must use RowHeight.
    // With topIndex 5 and rows of 16 pixels, y = 20 is past item 5 (0 to 15) and gives item 6.
    // Outside the window or below the last item the answer is -1.
    int ItemAt(Point p) {
        if (!ClientRect().Contains(p)) {
            return -1;
        }
        int y = 0;
        for (int i = topIndex; i < combo_.Items().Count(); ++i) {
            const int h = combo_.RowHeight(i);
            if (p.Y >= y && p.Y < y + h) {
                return i;
            }
            y += h;
        }
        return -1;
    }

    void ScrollTo(int top) {
        // The last top row that still fills the list: 20 items with 8 rows give 12, so a request
        // for 15 ends at 12. The lower limit of 0 covers lists shorter than the window, where
        // clamp would otherwise get an upper bound below its lower one.
        const int last = std::max(0, combo_.Items().Count() - VisibleRows());
        top = std::clamp(top, 0, last);
        if (top != topIndex) {
            topIndex = top;
            Invalidate();
        }
        // Done even when the top row did not move, so the bar shows the limited position and not
        // the one asked for.
        if (HandleAllocated() && withBar) {
            SetScrollPos(Handle(), SB_VERT, topIndex, true);
        }
    }

    // Scrolls no further than needed. With 8 rows from item 0, asking for item 10 makes item 3 the
    // top, so that 10 is the last row. No choice (-1) leaves the list where it is.
    void MakeVisible(int index) {
        if (index < 0) {
            return;
        }
        if (index < topIndex) {
            ScrollTo(index);
        } else if (index >= topIndex + VisibleRows()) {
            ScrollTo(index - VisibleRows() + 1);
        }
    }

    void WndProc(Message& message) override {
        switch (message.Msg) {
        case WM_MOUSEACTIVATE:
            // A press must not activate the popup: that would take the focus from the box, and
            // losing the focus closes the list as a cancel.
            message.Result = MA_NOACTIVATE;
            return;
        case WM_MOUSEMOVE: {
            const int index = ItemAt(PointFromLParam(message.LParam));
            // Over no item the last highlight stays, so sliding off the list does not clear it.
            if (index >= 0 && index != combo_.itemIndex_) {
                combo_.HighlightByPointer(index);
            }
            return;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const Point p = PointFromLParam(message.LParam);
            // The list holds the mouse capture while it shows, so presses elsewhere arrive here
            // too, with positions outside the client area.
            if (!ClientRect().Contains(p)) {
                combo_.CloseList(false);
                return;
            }
            pressed = true;
            if (const int index = ItemAt(p); index >= 0 && index != combo_.itemIndex_) {
                combo_.HighlightByPointer(index);
            }
            return;
        }
        case WM_LBUTTONUP: {
            const int index = ItemAt(PointFromLParam(message.LParam));
            // A release over no item leaves the list open. That is how the click that dropped it
            // ends: the button goes up over the box's face, with the capture already on the list.
            if (index >= 0) {
                combo_.HighlightByPointer(index);
                combo_.CloseList(true);
            }
            pressed = false;
            return;
        }
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (!ClientRect().Contains(PointFromLParam(message.LParam))) {
                combo_.CloseList(false);
            }
            return;
        case WM_VSCROLL: {
            const int code = LoWord(message.WParam);
            switch (code) {
            case SB_LINEUP:
                ScrollTo(topIndex - 1);
                break;
            case SB_LINEDOWN:
                ScrollTo(topIndex + 1);
                break;
            case SB_PAGEUP:
                ScrollTo(topIndex - VisibleRows());
                break;
            case SB_PAGEDOWN:
                ScrollTo(topIndex + VisibleRows());
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                // The thumb position travels in the signed high word; ScrollTo limits it to the
                // valid range.
                ScrollTo(static_cast<int16_t>(HiWord(message.WParam)));
                break;
            default:
                break;
            }
            return;
        }
        case WM_CANCELMODE:
            // The system is ending mouse capture or modal states, so the list closes without
            // choosing.
            combo_.CloseList(false);
            return;
        default:
            CustomControl::WndProc(message);
            return;
        }
    }

protected:
    void CreateParams(CreateParamsRec& params) override {
        CustomControl::CreateParams(params);
        // The style is replaced, not added to: the list is a popup of its own although the box is
        // its parent. withBar is read only here, so a change of it needs a new window. The border
        // is what OpenList's two extra pixels of height are for.
        params.Style = WS_POPUP | WS_BORDER | (withBar ? WS_VSCROLL : 0);
        params.ExStyle = WS_EX_NOACTIVATE | WS_EX_TOPMOST;
    }

    void Paint() override {
        Canvas& canvas = GetCanvas();
        const Rect client = ClientRect();
        int y = 0;
        for (int i = topIndex; i < combo_.Items().Count() && y < client.Bottom; ++i) {
            const int h = combo_.RowHeight(i);
            const Rect row{0, y, client.Right, y + h};
            const uint32_t state = i == combo_.itemIndex_ ? ODS_SELECTED | ODS_FOCUS : 0;
            // Saved and restored round each item, since a drawing handler may leave its own font,
            // brush or clipping behind for the next row.
            const int saved = canvas.SaveDC();
            combo_.DrawItemOn(canvas, i, row, state);
            canvas.RestoreDC(saved);
            y += h;
        }
        // Rows paint their own background; what lies below the last one is filled here, as with an
        // empty list.
        if (y < client.Bottom) {
            canvas.GetBrush().SetColor(combo_.GetColor());
            canvas.FillRect({0, y, client.Right, client.Bottom});
        }
    }

private:
    CustomComboBox& combo_;
};

CustomComboBox::CustomComboBox(Component* owner) : CustomControl(owner) {
    SetBounds(Left(), Top(), 145, 21);
    SetTabStop(true);
    SetColor(clWindow);
    // The list holds the mouse while it shows; the box takes no clicks of its own.
    SetControlStyle(csOpaque);
    // Every change to the items, whoever makes it, comes back through this handler. It holds a
    // bare pointer to the box, which is why the destructor clears it.
    items_.OnChange = [this](Object*) { ItemsChanged(); };
}

// The order counts. Clearing dropped_ first keeps DestroyWnd from calling CloseList, which would
// raise events on a box being destroyed. The window goes while the edit part still exists, because
// DestroyWnd reads its text and selection. The pointers are nulled since other methods test them.
CustomComboBox::~CustomComboBox() {
    if (dropped_ && list_->HandleAllocated() && GetCapture() == list_->Handle()) {
        ReleaseCapture();
    }
    dropped_ = false;
    items_.OnChange = nullptr;
    DestroyHandle();
    delete edit_;
    edit_ = nullptr;
    delete list_;
    list_ = nullptr;
}

// ---- items -------------------------------------------------------------------------------------------------

void CustomComboBox::SetItems(const StringList& source) {
    items_.Assign(source);
}

// The item list tells only that something changed, so the new state is compared with kept_, the
// copy from last time. From A, B, C to A, X, B, C the end matches twice (C, B) and the start once
// (A), which leaves index 1 as the only item to measure.
void CustomComboBox::ItemsChanged() {
    // A measure handler that alters the items would come back here in the middle of the update;
    // such nested calls return at once.
    if (inItemsChanged_) {
        return;
    }
    inItemsChanged_ = true;
    const int oldCount = static_cast<int>(kept_.size());
    const int newCount = items_.Count();
    auto same = [&](int oldIndex, int newIndex) {
        return kept_[oldIndex].text == items_.Strings(newIndex) && kept_[oldIndex].object == items_.Objects(newIndex);
    };
    // What stayed at the end and at the start keeps its height; the middle is new. The end is matched first:
    // copies put above their items and taken away again (recent choices at the top) change the start, and an
    // item next to its copy must stay the one that was there, with its height and the choice.
    int suffix = 0;
    while (suffix < oldCount && suffix < newCount && same(oldCount - 1 - suffix, newCount - 1 - suffix)) {
        ++suffix;
    }
    int prefix = 0;
    // The matched end is taken off both counts so that no item is matched twice. From A to A, A
    // the end takes the one old item, the start matches nothing, and the old A is now the second.
    while (prefix < oldCount - suffix && prefix < newCount - suffix && same(prefix, prefix)) {
        ++prefix;
    }
    std::vector<Kept> now(newCount);
    for (int i = 0; i < prefix; ++i) {
        now[i] = kept_[i];
    }
    for (int i = 0; i < suffix; ++i) {
        now[newCount - 1 - i] = kept_[oldCount - 1 - i];
    }
    for (int i = prefix; i < newCount - suffix; ++i) {
        now[i].text = items_.Strings(i);
        now[i].object = items_.Objects(i);
        now[i].height = 0;
    }
    // The choice (and the one last told or held when the list dropped) follows its item; a removed one leaves
    // none.
    auto follow = [&](int& index) {
        if (index >= prefix) {
            if (index >= oldCount - suffix && index < oldCount) {
                index += newCount - oldCount;
            } else {
                index = -1;
            }
        }
        if (index >= newCount) {
            index = -1;
        }
    };
    follow(itemIndex_);
    follow(toldIndex_);
    follow(dropIndex_);
    // Put in place before measuring, so a handler that asks for item heights finds the new items;
    // those still at 0 read as the common height.
    kept_ = std::move(now);
    try {
        for (int i = prefix; i < newCount - suffix; ++i) {
            kept_[i].height = MeasuredHeight(i);
        }
    } catch (...) {
        // Left set, the flag would make the box ignore all later changes to its items.
        inItemsChanged_ = false;
        throw;
    }
    inItemsChanged_ = false;
    if (list_ && dropped_) {
        // Asking for the row already on top applies the limits again, which pulls the list back
        // when items were removed.
        list_->ScrollTo(list_->topIndex);
        list_->Invalidate();
    }
    // A choice-only box shows nothing but items, so its text follows the choice. In an editable
    // box the text stays, even when its item was removed.
    if (!editStyle_) {
        text_ = itemIndex_ >= 0 ? items_.Strings(itemIndex_) : std::string();
    }
    Invalidate();
}

// Answers 0, meaning not measured, unless heights vary by item. style_ is asked too because
// ownerDrawVariable_ is known only once the window has been made. The height is preset with the
// common one, so a handler that leaves it alone gets that, and the result is at least 1.
int CustomComboBox::MeasuredHeight(int index) {
    if (!ownerDrawVariable_ && style_ != ComboBoxStyle::csOwnerDrawVariable) {
        return 0;
    }
    MeasureItemStruct measure;
    measure.ItemID = index;
    measure.ItemWidth = ClientRect().Width();
    measure.ItemHeight = ItemHeight();
    measure.ItemData = reinterpret_cast<uintptr_t>(items_.Objects(index));
    Perform(CN_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&measure));
    return std::max(1, measure.ItemHeight);
}

// A choice made by the program: no notification is sent, unlike ChooseByUser. An index out of
// range counts as no choice.
void CustomComboBox::SetItemIndex(int index) {
    if (index < -1 || index >= items_.Count()) {
        index = -1;
    }
    itemIndex_ = index;
    if (index < 0 && editStyle_) {
        // No choice: the edit part is emptied as well.
        text_.clear();
        if (edit_) {
            edit_->SetText(text_);
        }
    }
    ShowChoice();
}

// Brings text, edit part and list in line with itemIndex_. In an editable box without a choice the
// text is left as it is, since it may be typed text that matches no item; a caller that wants it
// empty must clear it first.
void CustomComboBox::ShowChoice() {
    if (itemIndex_ >= 0) {
        text_ = items_.Strings(itemIndex_);
        if (edit_) {
            edit_->SetText(text_);
            edit_->SelectAll();
        }
    } else if (!editStyle_) {
        text_.clear();
    }
    if (list_ && dropped_) {
        list_->MakeVisible(itemIndex_);
        list_->Invalidate();
    }
    Invalidate();
}

std::string CustomComboBox::Text() const {
    // Once there is an edit part its text counts; text_ serves before that and for choice-only
    // boxes.
    if (editStyle_ && edit_) {
        return edit_->Text();
    }
    return text_;
}

void CustomComboBox::SetText(const std::string& text) {
    if (!editStyle_) {
        // A choice-only box shows items only.
        itemIndex_ = items_.IndexOf(text);
        text_ = itemIndex_ >= 0 ? items_.Strings(itemIndex_) : std::string();
        Invalidate();
        return;
    }
    // A limit of 0 means none. With a limit of 5, "ABCDEFG" becomes "ABCDE".
    text_ = maxLength_ > 0 && static_cast<int>(text.size()) > maxLength_ ? text.substr(0, maxLength_) : text;
    if (edit_) {
        edit_->SetText(text_);
    }
    // The choice stays only while the text is its item's.
    if (itemIndex_ >= 0 && items_.Strings(itemIndex_) != text_) {
        itemIndex_ = -1;
    }
    Invalidate();
}

// The new style takes effect through the window: CreateParams turns it into style bits, and
// CreateWnd reads from them whether there is an edit part. The other methods go by those flags,
// not by style_.
void CustomComboBox::SetStyle(ComboBoxStyle style) {
    if (style_ != style) {
        style_ = style;
        RecreateWnd();
    }
}

// A height that was set wins; otherwise it is the text height of the current font, measured on a
// canvas of its own so that no window is needed.
int CustomComboBox::ItemHeight() const {
    if (itemHeight_ > 0) {
        return itemHeight_;
    }
    PainterCanvas measure;
    measure.SetFont(GetFont());
    return std::max(1, measure.GetTextMetrics().Height);
}

void CustomComboBox::SetItemHeight(int height) {
    if (height > 0 && height != itemHeight_) {
        itemHeight_ = height;
        RecreateWnd();
        Invalidate();
    }
}

int CustomComboBox::ItemHeightOf(int index) const {
    if (index < 0 || index >= static_cast<int>(kept_.size()) || kept_[index].height <= 0) {
        return ItemHeight();
    }
    return kept_[index].height;
}

// A wrong index or a height below 1 is ignored. A dropped list is only redrawn; its window gets a
// fitting size the next time it opens.
void CustomComboBox::SetItemHeightOf(int index, int height) {
    if (index >= 0 && index < static_cast<int>(kept_.size()) && height > 0) {
        kept_[index].height = height;
        if (list_ && dropped_) {
            list_->Invalidate();
        }
    }
}

// The one source of row heights for hit-testing, painting and sizing the list. Heights of single
// items count only when the window is of the variable kind.
int CustomComboBox::RowHeight(int index) const {
    return ownerDrawVariable_ ? ItemHeightOf(index) : ItemHeight();
}

void CustomComboBox::SetDroppedWidth(int width) {
    // 0 means no width of its own: OpenList takes the larger of this and the box's width.
    droppedWidth_ = std::max(0, width);
}

void CustomComboBox::SetMaxLength(int length) {
    maxLength_ = std::max(0, length);
    if (edit_) {
        edit_->SetMaxLength(maxLength_);
    }
}

void CustomComboBox::SetSorted(bool sorted) {
    items_.SetSorted(sorted);
}

// ---- the edit part's selection -----------------------------------------------------------------------------

int CustomComboBox::SelStart() const {
    // Without an edit part the selection reads as 0, and setting it does nothing.
    return edit_ && editStyle_ ? edit_->SelStart() : 0;
}

void CustomComboBox::SetSelStart(int start) {
    if (edit_ && editStyle_) {
        edit_->SetSelStart(start);
    }
}

int CustomComboBox::SelLength() const {
    return edit_ && editStyle_ ? edit_->SelLength() : 0;
}

void CustomComboBox::SetSelLength(int length) {
    if (edit_ && editStyle_) {
        edit_->SetSelLength(length);
    }
}

void CustomComboBox::SelectAll() {
    if (edit_ && editStyle_) {
        edit_->SelectAll();
    }
}

WindowHandle CustomComboBox::EditHandle() const {
    return edit_ && editStyle_ && edit_->HandleAllocated() ? edit_->Handle() : 0;
}

WindowHandle CustomComboBox::ListHandle() const {
    // A closed list keeps its window for the next time, but its handle is given out only while it
    // shows.
    return list_ && dropped_ && list_->HandleAllocated() ? list_->Handle() : 0;
}

// ---- window ------------------------------------------------------------------------------------------------

void CustomComboBox::CreateParams(CreateParamsRec& params) {
    CustomControl::CreateParams(params);
    params.Style |= WS_VSCROLL | CBS_HASSTRINGS | CBS_AUTOHSCROLL;
    switch (style_) {
    case ComboBoxStyle::csDropDown:
    case ComboBoxStyle::csSimple:
        // csSimple gets the drop-down bits as well, so it behaves like csDropDown here.
        params.Style |= CBS_DROPDOWN;
        break;
    case ComboBoxStyle::csDropDownList:
        params.Style |= CBS_DROPDOWNLIST;
        break;
    case ComboBoxStyle::csOwnerDrawFixed:
        params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED;
        break;
    case ComboBoxStyle::csOwnerDrawVariable:
        params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE;
        break;
    }
}

void CustomComboBox::CreateWnd() {
    CreateParamsRec params;
    // Asked before the window exists because the kind decides whether an edit part is needed. A
    // derived class that changes the style bits in its CreateParams thereby changes the kind too.
    CreateParams(params);
    // The two lowest bits form a number, not flags: simple is 1, drop-down 2, drop-down list 3.
    // Testing for the bit of 2 alone would take a drop-down list for an editable box.
    const uint32_t kind = params.Style & 0x0003;
    editStyle_ = kind == CBS_DROPDOWN || kind == CBS_SIMPLE;
    ownerDrawVariable_ = (params.Style & CBS_OWNERDRAWVARIABLE) != 0;
    if (editStyle_ && !edit_) {
        edit_ = new ComboEditPart(*this);
        edit_->SetMaxLength(maxLength_);
        // text_ carries the text over from the previous window; DestroyWnd stored it there.
        edit_->SetText(text_);
        edit_->SetColor(GetColor());
    } else if (!editStyle_ && edit_) {
        delete edit_;
        edit_ = nullptr;
    }
    if (!list_) {
        list_ = new ComboListPart(*this);
    }
    CustomControl::CreateWnd();
    // The scroll bar the window parameters ask for is the list's; the face has none.
    ShowScrollBar(Handle(), SB_BOTH, false);
    // Called by hand to lay out the edit part, which may have just been made and has no place yet.
    BoundsChanged(true);
    if (edit_) {
        edit_->SetSelStart(selStart_);
        edit_->SetSelLength(selLength_);
    }
    // Items measured before the window knew its kind are measured again.
    if (ownerDrawVariable_) {
        for (int i = 0; i < static_cast<int>(kept_.size()); ++i) {
            // Only items without a height are measured, so heights set or measured earlier outlive
            // a new window.
            if (kept_[i].height <= 0) {
                kept_[i].height = MeasuredHeight(i);
            }
        }
    }
}

// The list closes first, while the windows still exist, and as a cancel, which may put back an
// earlier text. Only then are text and selection read from the edit part, for CreateWnd to
// restore.
void CustomComboBox::DestroyWnd() {
    if (dropped_) {
        CloseList(false);
    }
    if (edit_) {
        selStart_ = edit_->SelStart();
        selLength_ = edit_->SelLength();
        text_ = edit_->Text();
    }
    CustomControl::DestroyWnd();
}

int CustomComboBox::ButtonWidth() const {
    return GetSystemMetrics(SM_CXVSCROLL);
}

void CustomComboBox::BoundsChanged(bool sizeChanged) {
    CustomControl::BoundsChanged(sizeChanged);
    if (edit_ && sizeChanged) {
        const Rect client = ClientRect();
        // Leaves 3 pixels at the left, top and bottom and 2 before the button. A client area of
        // 145 by 21 with a 17-pixel button gives an edit part of 123 by 15. A box too small for
        // that gets a size of 0, not a negative one.
        edit_->SetBounds(3, 3, std::max(0, client.Width() - ButtonWidth() - 5), std::max(0, client.Height() - 6));
    }
}

void CustomComboBox::SetFocus() {
    if (edit_ && editStyle_ && HandleAllocated() && CanFocus()) {
        edit_->SetFocus();
        return;
    }
    CustomControl::SetFocus();
}

// Focus in the edit part counts as the box's own, since SetFocus sends it there.
bool CustomComboBox::HasFocus() const {
    const WindowHandle focus = GetFocus();
    return focus != 0 && (Focused() || (edit_ && edit_->HandleAllocated() && edit_->Focused()));
}

// ---- painting ----------------------------------------------------------------------------------------------

void CustomComboBox::DrawItemOn(Canvas& canvas, int index, const Rect& rect, uint32_t state) {
    DrawItemStruct draw;
    draw.CtlType = ODT_COMBOBOX;
    draw.ItemID = index;
    draw.ItemAction = ODA_DRAWENTIRE;
    draw.ItemState = state;
    draw.HwndItem = HandleAllocated() ? Handle() : 0;
    draw.DC = &canvas;
    draw.RcItem = rect;
    draw.ItemData = index >= 0 && index < items_.Count() ? reinterpret_cast<uintptr_t>(items_.Objects(index)) : 0;
    canvas.SetFont(GetFont());
    canvas.GetBrush().SetColor(GetColor());
    Perform(CN_DRAWITEM, 0, reinterpret_cast<intptr_t>(&draw));
}

void CustomComboBox::Paint() {
    Canvas& canvas = GetCanvas();
    const Rect client = ClientRect();
    const int button = ButtonWidth();
    if (!editStyle_) {
        const Rect item{2, 2, std::max(2, client.Right - button - 2), std::max(2, client.Bottom - 2)};
        const bool focused = HasFocus() && !dropped_;
        // While dropped the face shows the choice last told, not the item under the pointer.
        const int shown = dropped_ && toldIndex_ < items_.Count() ? toldIndex_ : itemIndex_;
        if (shown >= 0) {
            const int saved = canvas.SaveDC();
            // Keeps a drawing handler from painting over the button; RestoreDC takes the clipping
            // away again.
            canvas.IntersectClipRect(item);
            DrawItemOn(canvas, shown, item,
                       ODS_COMBOBOXEDIT | (focused ? ODS_SELECTED | ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED));
            canvas.RestoreDC(saved);
        } else if (focused) {
            canvas.GetBrush().SetColor(clHighlight);
            canvas.FillRect(item);
        }
        if (focused) {
            canvas.DrawFocusRect(item);
        }
    }
    // The button: raised (sunken while the list shows) with a black arrow, grey while the box is disabled.
    Rect face{client.Right - button, client.Top, client.Right, client.Bottom};
    canvas.DrawFrameControl(face, DFC_BUTTON, DFCS_BUTTONPUSH | (dropped_ ? DFCS_PUSHED : 0));
    // The arrow moves one pixel right and down with the sunken button.
    const int cx = face.Left + face.Width() / 2 + (dropped_ ? 1 : 0);
    const int cy = face.Top + face.Height() / 2 + (dropped_ ? 1 : 0);
    const Color arrow = Enabled() ? clBlack : clGrayText;
    canvas.GetPen().SetColor(arrow);
    canvas.GetBrush().SetColor(arrow);
    // Seven pixels wide at the top, from cx - 3 to cx + 3, narrowing to its point three pixels
    // lower.
    canvas.Polygon({{cx - 3, cy - 1}, {cx + 3, cy - 1}, {cx, cy + 2}});
}

void CustomComboBox::DrawItem(int index, const Rect& rect, uint32_t state) {
    // A handler replaces the default drawing completely, background included.
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    Canvas& canvas = GetCanvas();
    const bool selected = (state & ODS_SELECTED) != 0;
    canvas.GetBrush().SetColor(selected ? clHighlight : GetColor());
    canvas.FillRect(rect);
    if (index < 0 || index >= items_.Count()) {
        return;
    }
    canvas.GetFont().SetColor(selected                      ? clHighlightText
                              : (state & ODS_DISABLED) != 0 ? clGrayText
                                                            : GetFont().GetColor());
    // The row is already filled, so the text goes on without a background of its own. DT_NOPREFIX
    // below shows an "&" in an item as it is.
    canvas.GetBrush().SetStyle(BrushStyle::bsClear);
    Rect r{rect.Left + 2, rect.Top, rect.Right, rect.Bottom};
    canvas.DrawText(items_.Strings(index), r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// The height comes in preset and stays so without a handler.
void CustomComboBox::MeasureItem(int index, int& height) {
    if (OnMeasureItem) {
        OnMeasureItem(this, index, height);
    }
}

// ---- dropping and choosing ---------------------------------------------------------------------------------

bool CustomComboBox::DroppedDown() const {
    return dropped_;
}

void CustomComboBox::SetDroppedDown(bool dropped) {
    if (dropped) {
        OpenList();
    } else {
        // Closing this way accepts the highlighted item, as Enter does.
        CloseList(true);
    }
}

void CustomComboBox::OpenList() {
    if (dropped_ || !HandleAllocated() || !Showing()) {
        return;
    }
    // Sent before anything is counted or measured, so a handler may fill the items at this moment.
    // It may also hide the box or drop the list itself, hence the same test again afterwards.
    Notify(CBN_DROPDOWN);
    if (dropped_ || !HandleAllocated() || !Showing()) {
        return;
    }
    // Two marks with different uses: dropIndex_ is what a cancel goes back to and stays put, while
    // toldIndex_ is the choice last reported and moves with each choice by key or wheel.
    dropIndex_ = itemIndex_;
    toldIndex_ = itemIndex_;
    dropText_ = Text();
    const int count = items_.Count();
    // With a DropDownCount of 8, three items give 3 rows, twenty give 8, and none gives one empty
    // row of the common height.
    const int rows = std::max(1, std::min(count, std::max(1, dropDownCount_)));
    int height = 0;
    for (int i = 0; i < rows; ++i) {
        height += i < count ? RowHeight(i) : ItemHeight();
    }
    const bool bar = count > dropDownCount_;
    // The scroll bar is part of the window's style, so a list that gains or loses it needs a new
    // window; HandleNeeded makes it below.
    if (list_->HandleAllocated() && list_->withBar != bar) {
        list_->DestroyHandle();
    }
    list_->withBar = bar;
    list_->topIndex = 0;
    list_->pressed = false;
    const int width = std::max(Width(), droppedWidth_);
    // The box's outer corner on the screen: client coordinates start inside the border.
    const Point boxTop = ClientToScreen({-BorderThickness(), -BorderThickness()});
    Point origin{boxTop.X, boxTop.Y + Height()};
    // The list stays on the work area: above the box when there is no room below and more above, moved left
    // at the right edge.
    const Rect work = Screen::MonitorOf({boxTop.X, boxTop.Y, boxTop.X + Width(), boxTop.Y + Height()}).WorkArea;
    // With a work area from 0 to 1040, a box 21 high at 1000 and rows of 128 in all, the list
    // would end at 1021 + 130 = 1151. There are 1000 pixels above and 19 below, so it goes to 1000
    // - 130 = 870.
    if (origin.Y + height + 2 > work.Bottom && boxTop.Y - work.Top > work.Bottom - origin.Y) {
        origin.Y = boxTop.Y - (height + 2);
    }
    if (origin.X + width > work.Right) {
        // A list wider than the work area starts at its left edge.
        origin.X = std::max(work.Left, work.Right - width);
    }
    list_->SetBounds(origin.X, origin.Y, width, height + 2);
    dropped_ = true;
    list_->SetVisible(true);
    list_->HandleNeeded();
    if (bar) {
        ScrollInfo info;
        info.Mask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.Min = 0;
        // The range includes its last value, and the thumb stops at Max - Page + 1. For 20 items
        // and 8 rows that is 19 - 8 + 1 = 12, the same last top row that ScrollTo allows.
        info.Max = count - 1;
        info.Page = static_cast<unsigned>(list_->VisibleRows());
        info.Pos = 0;
        SetScrollInfo(list_->Handle(), SB_VERT, info, true);
    }
    list_->MakeVisible(itemIndex_);
    list_->Invalidate();
    // Sends presses outside the list to it, which is how it learns that it should close.
    SetCapture(list_->Handle());
    Invalidate();
}

void CustomComboBox::CloseList(bool choose) {
    if (!dropped_) {
        return;
    }
    // Cleared before anything else, so that messages caused by releasing the mouse or hiding the
    // list find it closed and a nested call returns at once.
    dropped_ = false;
    if (list_->HandleAllocated() && GetCapture() == list_->Handle()) {
        ReleaseCapture();
    }
    list_->SetVisible(false);
    if (!choose) {
        // Back to the choice and text from before the list dropped.
        itemIndex_ = dropIndex_ < items_.Count() ? dropIndex_ : -1;
        // ShowChoice does not touch the text when there is no choice, so a typed text that is no
        // item's has to be put back here.
        if (editStyle_) {
            text_ = dropText_;
            if (edit_ && edit_->Text() != text_) {
                edit_->SetText(text_);
                edit_->SelectAll();
            }
        }
        ShowChoice();
    } else if (itemIndex_ >= 0 && itemIndex_ != toldIndex_) {
        // The item highlighted under the pointer becomes the choice now: shown, and told.
        ShowChoice();
        // Choices by key or wheel were reported when made, and moved toldIndex_ along. Only an
        // item highlighted by the pointer or by typing is still unreported here, so nothing is
        // told twice.
        Notify(CBN_SELCHANGE);
    }
    Invalidate();
    // Handlers see the list closed and the choice settled. The order is change, then accepted or
    // cancelled, then closed.
    Notify(choose ? CBN_SELENDOK : CBN_SELENDCANCEL);
    Notify(CBN_CLOSEUP);
}

// A choice by key or wheel is shown and reported at once, even while the list is down, unlike a
// highlight by the pointer.
void CustomComboBox::ChooseByUser(int index) {
    if (index < 0 || index >= items_.Count()) {
        return;
    }
    itemIndex_ = index;
    toldIndex_ = index;
    ShowChoice();
    Notify(CBN_SELCHANGE);
}

void CustomComboBox::HighlightByPointer(int index) {
    if (index < 0 || index >= items_.Count() || !dropped_) {
        return;
    }
    // Only the list shows it; the face and the edit part keep what they show until the list closes with it.
    itemIndex_ = index;
    list_->Invalidate();
}

void CustomComboBox::EditChangedByUser() {
    if (dropped_) {
        // The dropped list highlights the first item that begins with the text.
        itemIndex_ = -1;
        // An empty text highlights nothing; without this test it would match the first item.
        for (int i = 0; i < items_.Count() && !text_.empty(); ++i) {
            if (SameTextPrefix(items_.Strings(i), text_)) {
                itemIndex_ = i;
                break;
            }
        }
        list_->MakeVisible(itemIndex_);
        list_->Invalidate();
    } else {
        // With the list closed, typing always drops the choice, also when the text happens to
        // equal an item.
        itemIndex_ = -1;
    }
    Notify(CBN_EDITUPDATE);
    Notify(CBN_EDITCHANGE);
}

// The code sits in the high word, as in WM_COMMAND. The message goes to the box itself and works
// without a window, with 0 for the handle.
void CustomComboBox::Notify(uint16_t code) {
    Perform(CN_COMMAND, MakeWParam(0, code), HandleAllocated() ? static_cast<intptr_t>(Handle()) : 0);
}

// ---- keys --------------------------------------------------------------------------------------------------

void CustomComboBox::KeyDown(uint16_t& key, ShiftState shift) {
    CustomControl::KeyDown(key, shift);
}

void CustomComboBox::KeyPress(char& key) {
    CustomControl::KeyPress(key);
}

// Answers whether the key is used up; if not, DefaultHandler gives it to the edit part or the
// default handling. A key that moves the choice is used up even when there is nowhere to go, such
// as Down on the last item.
bool CustomComboBox::BoxKey(uint16_t key, bool alt) {
    const int count = items_.Count();
    // One less than the rows shown, so a page keeps one row of the last in view: 7 for a
    // DropDownCount of 8.
    const int page = std::max(1, dropDownCount_ - 1);
    auto move = [&](int to) {
        // An empty list has no valid range for the clamp below.
        if (count == 0) {
            return;
        }
        to = std::clamp(to, 0, count - 1);
        if (to != itemIndex_) {
            ChooseByUser(to);
        }
    };
    if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
        if (dropped_) {
            CloseList(true);
        } else {
            OpenList();
        }
        return true;
    }
    if (alt) {
        return false;
    }
    // Page keys belong to the list while it shows or when there is no text to edit. Home and End
    // stay with the caret in an editable box even while the list is down.
    const bool listKeys = dropped_ || !editStyle_;
    switch (key) {
    case VK_UP:
        move(itemIndex_ < 0 ? 0 : itemIndex_ - 1);
        return true;
    case VK_DOWN:
        // From no choice (-1) this gives item 0, so unlike Up it needs no special case.
        move(itemIndex_ + 1);
        return true;
    case VK_PRIOR:
        if (!listKeys) {
            return false;
        }
        move(itemIndex_ < 0 ? 0 : itemIndex_ - page);
        return true;
    case VK_NEXT:
        if (!listKeys) {
            return false;
        }
        move(itemIndex_ + page);
        return true;
    case VK_HOME:
        if (editStyle_) {
            return false;
        }
        move(0);
        return true;
    case VK_END:
        if (editStyle_) {
            return false;
        }
        move(count - 1);
        return true;
    case VK_RETURN:
        // Only a dropped list uses Enter and Escape; otherwise they go on to the default handling.
        if (dropped_) {
            CloseList(true);
            return true;
        }
        return false;
    case VK_ESCAPE:
        if (dropped_) {
            CloseList(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool CustomComboBox::BoxChar(char key) {
    if (editStyle_) {
        // BoxKey deals with Enter and Escape as keys; their characters are kept out of the text,
        // and all others go to the editor.
        return key == '\r' || key == '\x1b';
    }
    if (static_cast<unsigned char>(key) < 32) {
        return true;
    }
    // The next item after the chosen one that begins with the character, round from the top.
    const int count = items_.Count();
    const char wanted = static_cast<char>(std::tolower(static_cast<unsigned char>(key)));
    for (int step = 1; step <= count; ++step) {
        // With 5 items and item 3 chosen the search runs 4, 0, 1, 2, 3, so typing a letter again
        // steps through the items that begin with it. From no choice it starts at 0. The chosen
        // item comes last and is then simply kept.
        const int i = ((itemIndex_ < 0 ? -1 : itemIndex_) + step) % count;
        const std::string& text = items_.Strings(i);
        if (!text.empty() && std::tolower(static_cast<unsigned char>(text[0])) == wanted) {
            if (i != itemIndex_) {
                ChooseByUser(i);
            }
            break;
        }
    }
    return true;
}

// ---- messages ----------------------------------------------------------------------------------------------

void CustomComboBox::WndProc(Message& message) {
    switch (message.Msg) {
    case CN_COMMAND:
        switch (HiWord(message.WParam)) {
        case CBN_DROPDOWN:
            DropDown();
            break;
        case CBN_CLOSEUP:
            CloseUp();
            break;
        case CBN_SELCHANGE:
            // Click runs first, then Select, which falls back to Change when OnSelect is not set.
            Click();
            Select();
            break;
        case CBN_EDITCHANGE:
            Change();
            break;
        case CBN_DBLCLK:
            DblClick();
            break;
        default:
            break;
        }
        return;
    case CN_DRAWITEM:
        if (DrawItemStruct* draw = DrawItemOf(message.LParam); draw && draw->DC) {
            // DrawItem takes no canvas and draws on GetCanvas(), while the row may belong to the
            // list's canvas; DrawThrough gets that canvas for the length of the call.
            DrawThrough(*draw->DC, [&] { DrawItem(draw->ItemID, draw->RcItem, draw->ItemState); });
            message.Result = 1;
        }
        return;
    case CN_MEASUREITEM:
        if (MeasureItemStruct* measure = MeasureItemOf(message.LParam)) {
            MeasureItem(measure->ItemID, measure->ItemHeight);
            message.Result = 1;
        }
        return;
    case WM_GETDLGCODE:
        // While the list is down the box asks for all keys, so that Enter and Escape come to it
        // and are not used for the form's buttons.
        message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (dropped_ ? DLGC_WANTALLKEYS : 0);
        return;
    case WM_SETFOCUS:
        CustomControl::WndProc(message);
        Invalidate();
        Notify(CBN_SETFOCUS);
        return;
    case WM_KILLFOCUS:
        CustomControl::WndProc(message);
        // Leaving the box cancels an open list; its closing is reported before the loss of focus.
        if (dropped_) {
            CloseList(false);
        }
        Invalidate();
        Notify(CBN_KILLFOCUS);
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (CanFocus() && !HasFocus()) {
            SetFocus();
        }
        if (dropped_) {
            CloseList(false);
        } else {
            OpenList();
        }
        CustomControl::WndProc(message);
        return;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
        if ((!Enabled() || !Visible()) && dropped_) {
            CloseList(false);
        }
        CustomControl::WndProc(message);
        return;
    case CM_COLORCHANGED:
        if (edit_) {
            edit_->SetColor(GetColor());
        }
        CustomControl::WndProc(message);
        return;
    case CM_FONTCHANGED:
        CustomControl::WndProc(message);
        // Without a set height the measured ones were based on the old font, so all are taken
        // again, including those given through SetItemHeightOf.
        if (itemHeight_ <= 0 && ownerDrawVariable_) {
            for (int i = 0; i < static_cast<int>(kept_.size()); ++i) {
                kept_[i].height = MeasuredHeight(i);
            }
        }
        return;
    default:
        CustomControl::WndProc(message);
        return;
    }
}

void CustomComboBox::DefaultHandler(Message& message) {
    switch (message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        // Alt can show in either way: as a system key message, or only in the keyboard state.
        const bool alt = message.Msg == WM_SYSKEYDOWN || (KeyboardShiftState() & ssAlt) != 0;
        if (BoxKey(static_cast<uint16_t>(message.WParam), alt)) {
            return;
        }
        if (edit_ && message.Msg == WM_KEYDOWN) {
            edit_->EditKey(message);
            return;
        }
        CustomControl::DefaultHandler(message);
        return;
    }
    case WM_CHAR:
        if (BoxChar(static_cast<char>(message.WParam))) {
            return;
        }
        if (edit_) {
            edit_->EditKey(message);
            return;
        }
        CustomControl::DefaultHandler(message);
        return;
    case WM_MOUSEWHEEL: {
        const int delta = static_cast<int16_t>(HiWord(message.WParam));
        if (dropped_) {
            // Three rows for each message, whatever the size of the turn; ScrollTo stops at the
            // ends.
            list_->ScrollTo(list_->topIndex + (delta > 0 ? -3 : 3));
            message.Result = 1;
            return;
        }
        // Without the focus the wheel leaves the choice alone and goes to the default handling.
        // The count is tested because the clamp needs at least one item; from no choice, either
        // direction ends at item 0.
        if (HasFocus() && items_.Count() > 0) {
            const int to = std::clamp(itemIndex_ + (delta > 0 ? -1 : 1), 0, items_.Count() - 1);
            if (to != itemIndex_) {
                ChooseByUser(to);
            }
            message.Result = 1;
            return;
        }
        CustomControl::DefaultHandler(message);
        return;
    }
    default:
        CustomControl::DefaultHandler(message);
        return;
    }
}

// ---- notifications -----------------------------------------------------------------------------------------

void CustomComboBox::DropDown() {
    if (OnDropDown) {
        OnDropDown(this);
    }
}

void CustomComboBox::CloseUp() {
    if (OnCloseUp) {
        OnCloseUp(this);
    }
}

// A handler for OnSelect takes the place of OnChange for choices. Typed text reaches Change
// directly, so OnChange hears of it either way.
void CustomComboBox::Select() {
    if (OnSelect) {
        OnSelect(this);
    } else {
        Change();
    }
}

void CustomComboBox::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

void CustomComboBox::Click() {
    CustomControl::Click();
}

ComboBox::ComboBox(Component* owner) : CustomComboBox(owner) {}

ComboBox::~ComboBox() = default;

} // namespace kx::fw
