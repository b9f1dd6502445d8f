/*
 * Extends the framework's combo box with a recent part, text completion, a hot-track look and an
 * attached label. The recent part consists of copies at the top of Items, kept in step with
 * mruList_; the regular items follow, and callers' list indexes count from the first of those. A
 * choice passes through AddItemToMRUList and SelectionChanged to MRUListUpdate, which rebuilds the
 * copies and finds the selection again by its text. Completion and the end of the hot look run on
 * triggers in the controller's timer pool, so both need a controller.
 */
#include "app/widgets/controls/ZivComboBox.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivEnterExit.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivLabelHost.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/ZivTimerPool.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Cursors.h"
#include "framework/Windows.h"

#include <algorithm>
#include <cctype>

namespace kx::widgets {

namespace {

// The combo box hears of its own notifications as the command notice (CN_BASE + WM_COMMAND).
constexpr uint32_t kCnCommand = fw::CN_BASE + 0x0111;
// The hot-track timer asks for the finest interval; after loading it runs at a tenth of a second.
constexpr uint32_t kHotTrackInterval = 1;
constexpr uint32_t kLoadedHotTrackInterval = 100;

bool BeginsWith(const std::string& text, const std::string& prefix) {
    // This must come first: the comparison reads as many characters of text as the prefix has.
    if (prefix.size() > text.size()) {
        return false;
    }
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        // The cast matters for characters above 127: tolower is undefined for a negative char.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Keys that change nothing in the text (mouse buttons, navigation, modifiers, function keys) do not start
// the completion delay.
bool StartsCompletionDelay(uint16_t key) {
    // The range 33 to 47 includes Delete (46). Starting the delay there would let the completion
    // put back what was just deleted.
    if ((key >= 1 && key <= 4) || (key >= 33 && key <= 47) || (key >= fw::VK_F1 && key <= fw::VK_F24)) {
        return false;
    }
    switch (key) {
    case fw::VK_TAB:
    case fw::VK_CLEAR:
    case fw::VK_RETURN:
    case fw::VK_SHIFT:
    case fw::VK_CONTROL:
    case fw::VK_MENU:
    case fw::VK_PAUSE:
    case fw::VK_CAPITAL:
    case fw::VK_ESCAPE:
    case fw::VK_NUMLOCK:
    case fw::VK_SCROLL:
        return false;
    default:
        return true;
    }
}

} // namespace

TZivBaseComboBox::TZivBaseComboBox(fw::Component* owner)
    : fw::CustomComboBox(owner), labelInfo_(std::make_unique<TZivLabelInfo>()),
      list_(std::make_unique<fw::StringList>()), mruList_(std::make_unique<TZivMRUList>()),
      borders_(std::make_unique<TZivBorders>()), htColors_(std::make_unique<TZivHTColors>()) {
    // The callbacks set here capture this object. Label changes are left alone while loading, when
    // position and size may still be on their way.
    labelInfo_->OnChange = [this](fw::Object*) {
        if (!Loading()) {
            PositionLabel();
        }
    };
    labelInfo_->OnAttach = [this](fw::Object*, bool value) { LabelAttach(value); };
    for (TZivBorder* border :
         {&borders_->BottomBorder(), &borders_->LeftBorder(), &borders_->RightBorder(), &borders_->TopBorder()}) {
        border->OnChange = [this](fw::Object* sender) { BorderChanged(sender); };
    }
    mruList_->SetMaxItems(mruListCount_);
    RecalcHeight();
}

TZivBaseComboBox::~TZivBaseComboBox() {
    TZivLabelHost::Release(*labelInfo_);
    // The triggers hold a pointer to this object, so they have to leave the controller's pool
    // before it goes.
    StopTimers();
    for (TZivBorder* border :
         {&borders_->BottomBorder(), &borders_->LeftBorder(), &borders_->RightBorder(), &borders_->TopBorder()}) {
        border->OnChange = nullptr;
    }
}

// Items.

int32_t TZivBaseComboBox::MRUCount() const {
    // The number of copies at the top of Items, and so the offset between a list index and an
    // index in Items. The smaller count is taken so that loops deleting that many items cannot run
    // past the end.
    return std::min(mruList_->Items().Count(), Items().Count());
}

int32_t TZivBaseComboBox::AddItem(const std::string& s, fw::Object* obj) {
    int32_t result = -1;
    if (Items().IndexOf(s) < 0) {
        // With 2 recent copies and 5 regular items the new one lands at 7 in Items, and the caller
        // gets 7 - 2 = 5. A text already present leaves the result at -1.
        result = Items().AddObject(s, obj) - MRUCount();
        UpdateMRUList();
    }
    RecalcHeight();
    return result;
}

void TZivBaseComboBox::InsertItem(int32_t index, const std::string& s, fw::Object* obj) {
    const int recent = MRUCount();
    // An index equal to the number of regular items is refused too, so this never appends; AddItem
    // does that.
    if (index < 0 || index >= Items().Count() - recent) {
        return;
    }
    Items().Insert(recent + index, s);
    Items().SetObjects(recent + index, obj);
    UpdateMRUList();
    RecalcHeight();
}

void TZivBaseComboBox::RemoveItem(const std::string& s) {
    if (mruList_->RemoveItem(s)) {
        // The recent list is now one shorter than the copies in Items, hence the variant that
        // deletes one more. After it the search below can find the regular item, not a stale copy.
        UpdateMRUListModified();
    }
    const int index = Items().IndexOf(s);
    if (index < 0) {
        return;
    }
    // This has to be asked before the deletion, which changes the selection and the indexes.
    const bool wasSelected = index == ItemIndex();
    Items().Delete(index);
    UpdateMRUList();
    if (wasSelected) {
        SetItemIndex(-1);
        SetText("");
        SelectionChanged();
    }
    RecalcHeight();
}

void TZivBaseComboBox::AssignItems(const fw::StringList& source) {
    // The recent part is taken off first and put back on top of the new items, keeping only the recent
    // entries the new items still hold: otherwise the top of the new items would be taken for the recent
    // part and deleted by the next rebuild.
    const int recent = MRUCount();
    for (int i = 0; i < recent; ++i) {
        Items().Delete(0);
    }
    // Going backwards keeps the indexes still to be visited valid when an entry is deleted.
    for (int i = mruList_->Items().Count() - 1; i >= 0; --i) {
        const int found = source.IndexOf(mruList_->Items().Strings(i));
        if (found < 0) {
            mruList_->Items().Delete(i);
        } else {
            // The recent copy carries the new item's object, not the one that went with the old items.
            mruList_->Items().SetObjects(i, source.Objects(found));
        }
    }
    SetItemIndex(-1);
    Items().Clear();
    Items().Assign(source);
    // The count is 0 because Clear has already removed the former copies; any other number would
    // delete new items.
    MRUListUpdate(0);
    RecalcHeight();
}

void TZivBaseComboBox::ClearItems() {
    // The recent list is emptied along with the items, so that no later rebuild brings old texts
    // back. SelectionChanged is not called here.
    ClearMRUList();
    Items().Clear();
    SetItemIndex(-1);
    SetText("");
}

void TZivBaseComboBox::ClearMRUList() {
    // Both lists enter into this count, so it is taken before either of them is changed.
    const int recent = MRUCount();
    for (int i = 0; i < recent; ++i) {
        Items().Delete(0);
    }
    mruList_->Clear();
}

// Returns the regular items alone, in a buffer that is filled anew on each call. A caller keeping
// the reference sees it change with the next call, and SelectionChanged may make one too; changes
// to the buffer do not reach Items.
fw::StringList& TZivBaseComboBox::List() {
    list_->Assign(Items());
    const int recent = MRUCount();
    for (int i = 0; i < recent; ++i) {
        list_->Delete(0);
    }
    return *list_;
}

int32_t TZivBaseComboBox::ListIndex() const {
    const int index = ItemIndex();
    const int recent = MRUCount();
    if (index < 0) {
        return -1;
    }
    if (index < recent) {
        // A recent item is a copy of a regular one: the answer is the regular item's place.
        const int regular = FindExact(Items().Strings(index), recent - 1);
        return regular >= recent ? regular - recent : -1;
    }
    return index - recent;
}

// Takes an index among the regular items; one out of range, negative ones included, clears the
// selection.
void TZivBaseComboBox::SetListIndex(int32_t index) {
    const int recent = MRUCount();
    if (index >= 0 && recent + index < Items().Count()) {
        SetItemIndex(recent + index);
    } else {
        SetItemIndex(-1);
    }
}

// Takes an index in Items, not a list index. A copy is inserted only if the recent list grew, so
// that the number of copies still equals its count. If an entry was merely moved or replaced, the
// copies are out of date until UpdateMRUList runs.
void TZivBaseComboBox::AddItemToMRUList(int32_t index) {
    if (index < 0 || index >= Items().Count()) {
        return;
    }
    const std::string text = Items().Strings(index);
    fw::Object* object = Items().Objects(index);
    const int before = mruList_->Items().Count();
    mruList_->NewItem(text, object);
    if (mruList_->Items().Count() > before) {
        Items().Insert(0, text);
        Items().SetObjects(0, object);
    }
}

void TZivBaseComboBox::UpdateMRUList() {
    MRUListUpdate(mruList_->Items().Count());
}

// For use after one entry has left mruList_: if 3 copies stand in Items and 2 entries remain, 2 +
// 1 = 3 copies are deleted and 2 put back.
void TZivBaseComboBox::UpdateMRUListModified() {
    MRUListUpdate(mruList_->Items().Count() + 1);
}

// The count is how many copies stand at the top of Items now, which can differ from the length of
// mruList_. Too small a number leaves old copies among the regular items, and too large a one
// deletes regular items.
void TZivBaseComboBox::MRUListUpdate(int32_t count) {
    const std::string kept = Text();
    const int remove = std::clamp(count, 0, Items().Count());
    for (int i = 0; i < remove; ++i) {
        Items().Delete(0);
    }
    // Shrink follows the deletion because count refers to the list as it was before.
    mruList_->Shrink();
    const fw::StringList& recent = mruList_->Items();
    // Each insertion goes to the top, so the entries are taken from last to first to end up in
    // their own order.
    for (int i = recent.Count() - 1; i >= 0; --i) {
        Items().Insert(0, recent.Strings(i));
        Items().SetObjects(0, recent.Objects(i));
    }
    if (recent.Count() > 0) {
        // The last recent item is 3 pixels taller: the grey band under the recent part is drawn there.
        SetItemHeightOf(recent.Count() - 1, itemHeight_ + 3);
    }
    // Starting behind the recent part prefers the regular item to its copy. The index from before
    // is useless here, as the rebuild may have shifted the items.
    const int found = FindExact(kept, recent.Count() - 1);
    SetItemIndex(found);
    if (found < 0 && style_ == TZivComboStyle::ocsDropDown && Text() != kept) {
        // A typed text that names no item stays in the edit part.
        SetText(kept);
    }
}

// Looks at the item after start first and at start itself last, wrapping round: with 5 items and
// start 3 the order is 4, 0, 1, 2, 3. A start of -1 begins at the top. The comparison respects
// case, unlike FindPrefix.
int TZivBaseComboBox::FindExact(const std::string& text, int start) const {
    const int count = Items().Count();
    for (int k = 1; k <= count; ++k) {
        const int i = ((start + k) % count + count) % count;
        if (Items().Strings(i) == text) {
            return i;
        }
    }
    return -1;
}

int TZivBaseComboBox::FindPrefix(const std::string& text) const {
    // An empty text begins every item, so without this the first one looked at would be chosen.
    if (text.empty()) {
        return -1;
    }
    const int count = Items().Count();
    const int start = MRUCount();
    for (int k = 0; k < count; ++k) {
        const int i = (start + k) % count;
        if (BeginsWith(Items().Strings(i), text)) {
            return i;
        }
    }
    return -1;
}

// With a recent part, the rebuild also selects the item again by its text; without one, that is
// done here if autoSearch_ is on. The event comes last, so its handler sees the final items and
// selection.
void TZivBaseComboBox::SelectionChanged() {
    if (mruListCount_ > 0) {
        UpdateMRUList();
    } else if (List().Count() > 0 && autoSearch_) {
        const int found = FindExact(Text(), 0);
        if (found >= 0) {
            SetItemIndex(found);
        }
    }
    if (OnSelectionChange) {
        OnSelectionChange(this);
    }
}

// Properties.

void TZivBaseComboBox::SetController(TZivController* value) {
    LinkController(*this, controller_, value);
}

// A value of -1 means no width of its own, for which the framework box gets 0. The value is kept
// so that CreateWnd can apply it to a new window.
void TZivBaseComboBox::SetDroppedWidth(int32_t value) {
    if (value == droppedWidth_) {
        return;
    }
    droppedWidth_ = value;
    fw::CustomComboBox::SetDroppedWidth(value == -1 ? 0 : value);
}

void TZivBaseComboBox::SetHotTrack(bool value) {
    if (value == hotTrack_) {
        return;
    }
    // While loading no trigger is started; Loaded does it once the controller has been looked for.
    if (!Loading() && !Designing()) {
        if (value) {
            StartHotTimer(kHotTrackInterval);
        } else if (hotTimer_ >= 0 && controller_) {
            controller_->TimerPool().Remove(hotTimer_);
            hotTimer_ = -1;
        }
    }
    // CreateParams reads this flag, so it must be set before the window is made anew.
    hotTrack_ = value;
    // The hot-track face covers the whole window, the sunken edge included: the window is made anew
    // with or without that edge.
    if (HandleAllocated()) {
        RecreateWnd();
    }
    Invalidate();
}

void TZivBaseComboBox::SetHTBorder(bool value) {
    if (value) {
        // The frame takes the place of the borders. Turning them off would otherwise switch the frame and
        // the hot-track look off again (see BorderChanged), so both are kept as asked.
        const bool hotTrack = hotTrack_;
        for (TZivBorder* border :
             {&borders_->BottomBorder(), &borders_->LeftBorder(), &borders_->RightBorder(), &borders_->TopBorder()}) {
            border->SetEnabled(false);
        }
        if (hotTrack_ != hotTrack) {
            hotTrack_ = hotTrack;
            // The window was just made anew for the plain look, with its sunken edge: the hot-track face
            // needs it without.
            if (HandleAllocated()) {
                RecreateWnd();
            }
        }
    }
    // This is set after the loop because BorderChanged clears htBorder_.
    htBorder_ = value;
    Invalidate();
}

void TZivBaseComboBox::SetHTColors(const TZivHTColors& value) {
    htColors_->Assign(value);
    Invalidate();
}

void TZivBaseComboBox::SetKeyDelay(int32_t value) {
    // A negative delay is ignored: cast to unsigned for the timer pool, -1 would become
    // 4294967295.
    if (value >= 0) {
        keyDelay_ = value;
    }
}

void TZivBaseComboBox::SetItemHeight(int32_t value) {
    if (value == itemHeight_) {
        return;
    }
    itemHeight_ = value;
    // The framework box makes its window anew for the new height.
    fw::CustomComboBox::SetItemHeight(value + 3);
}

void TZivBaseComboBox::SetMRUListCount(int32_t value) {
    // At run time the recent entries gathered so far are dropped, even when the new limit is
    // larger.
    if (!Loading() && !Designing()) {
        ClearMRUList();
    }
    mruList_->SetMaxItems(value);
    mruListCount_ = value;
}

void TZivBaseComboBox::SetOcbStyle(TZivComboStyle value) {
    if (value == style_) {
        return;
    }
    style_ = value;
    if (HandleAllocated()) {
        RecreateWnd();
    }
}

TZivAttachedLabel* TZivBaseComboBox::GetAttachedLabel() const {
    return TZivLabelHost::AttachedLabel(*labelInfo_);
}

// The four borders are judged together, whichever of them changed: one enabled is enough for the
// flat look, and only with all four off does the 3-D edge return. CreateParams reads both Ctl3D
// and hotTrack_, so the window is made anew after both are set.
void TZivBaseComboBox::BorderChanged(fw::Object*) {
    const bool any = borders_->BottomBorder().Enabled() || borders_->LeftBorder().Enabled() ||
                     borders_->RightBorder().Enabled() || borders_->TopBorder().Enabled();
    if (any) {
        // Borders are drawn over the flat look, without the frame and without the 3-D edge.
        htBorder_ = false;
        hotTrack_ = true;
        SetCtl3D(false);
    } else {
        SetCtl3D(true);
        htBorder_ = false;
        hotTrack_ = false;
    }
    if (HandleAllocated()) {
        RecreateWnd();
    }
    Invalidate();
}

// Window.

void TZivBaseComboBox::CreateParams(fw::CreateParamsRec& params) {
    fw::CustomComboBox::CreateParams(params);
    // CBS_DROPDOWNLIST is 3 and CBS_DROPDOWN is 2, so this clears both type bits; a leftover 1
    // combined with 2 would turn an editable box into a choice-only one. The variable owner-draw
    // style lets the last recent item be taller than the others.
    params.Style &= ~(fw::CBS_DROPDOWNLIST | fw::CBS_OWNERDRAWFIXED | fw::CBS_OWNERDRAWVARIABLE);
    params.Style |= fw::CBS_HASSTRINGS | fw::CBS_AUTOHSCROLL | fw::CBS_OWNERDRAWVARIABLE;
    params.Style |= style_ == TZivComboStyle::ocsDropDown ? fw::CBS_DROPDOWN : fw::CBS_DROPDOWNLIST;
    if (Ctl3D() && !hotTrack_) {
        params.ExStyle |= fw::WS_EX_CLIENTEDGE;
    }
}

void TZivBaseComboBox::CreateWnd() {
    FindControllerForWindow(*this, controller_);
    fw::CustomComboBox::CreateWnd();
    // DestroyWnd saved this index, so a window made anew keeps its selection. It is used once and
    // then set back to -1.
    if (savedItemIndex_ >= 0) {
        SetItemIndex(savedItemIndex_);
        savedItemIndex_ = -1;
    }
    if (droppedWidth_ != -1) {
        fw::CustomComboBox::SetDroppedWidth(droppedWidth_);
    }
}

void TZivBaseComboBox::DestroyWnd() {
    // The selection belongs to the window and has to be read while that still exists.
    savedItemIndex_ = ItemIndex();
    fw::CustomComboBox::DestroyWnd();
}

void TZivBaseComboBox::Loaded() {
    fw::CustomComboBox::Loaded();
    FindControllerForWindow(*this, controller_);
    RecalcHeight();
    if (hotTrack_ && !Designing()) {
        // StartHotTimer does nothing without a controller, which is why the search for one comes
        // earlier.
        StartHotTimer(kLoadedHotTrackInterval);
    }
}

void TZivBaseComboBox::Notification(fw::Component* component, fw::Operation operation) {
    fw::CustomComboBox::Notification(component, operation);
    if (ControllerNotice(controller_, component, operation, [this](TZivController* c) { SetController(c); })) {
        // The triggers go with the controller's timer pool.
        searchTimer_ = -1;
        hotTimer_ = -1;
    }
    if (operation == fw::Operation::opRemove) {
        TZivLabelHost::Removed(*this, *labelInfo_, component);
    }
}

// Measures on a bitmap, so it also works before there is a window. A text height of 16 gives an
// item height of 15, and the framework box gets 15 + 3 = 18. If the height is unchanged,
// SetItemHeight returns at once, so calling this after each change of items does not remake the
// window.
void TZivBaseComboBox::RecalcHeight() {
    fw::Bitmap screen(1, 1);
    fw::Canvas& canvas = screen.GetCanvas();
    canvas.SetFont(GetFont());
    SetItemHeight(canvas.TextHeight("Wg") - 1);
}

void TZivBaseComboBox::MeasureItem(int, int& height) {
    height = itemHeight_;
}

// Keys and timers.

void TZivBaseComboBox::KeyDown(uint16_t& key, fw::ShiftState shift) {
    lastKeyBackspace_ = false;
    const bool plain = (shift & (fw::ssShift | fw::ssAlt | fw::ssCtrl)) == 0;
    if (key == fw::VK_RETURN || key == kCompletionKey) {
        const int found = FindPrefix(Text());
        if (found >= 0) {
            SetItemIndex(found);
            if (key == fw::VK_RETURN) {
                Click();
            }
            SelectAll();
            SelectionChanged();
        } else if (key == fw::VK_RETURN) {
            fw::MessageBeep(0);
        }
        if (key == kCompletionKey) {
            // The completion code is this control's own: the framework never sees it.
            key = 0;
            return;
        }
    } else if ((key == fw::VK_HOME || key == fw::VK_END) && plain && !standardHomeEnd_) {
        // For an empty list End gives -1, which selects nothing.
        SetItemIndex(key == fw::VK_HOME ? 0 : Items().Count() - 1);
        Change();
    } else if (key == fw::VK_ESCAPE) {
        SetItemIndex(0);
        Change();
    } else if (key == fw::VK_BACK) {
        lastKeyBackspace_ = true;
    } else if (autoSearch_ && StartsCompletionDelay(key) && controller_) {
        TZivTimerPool& pool = controller_->TimerPool();
        // Each typed key replaces the pending trigger, so the completion waits for a pause of
        // keyDelay_ instead of running after every key.
        if (searchTimer_ >= 0) {
            pool.Remove(searchTimer_);
        }
        searchTimer_ =
            pool.AddOneTime(TTriggerEvent::Of<&TZivBaseComboBox::TimerEvent>(this), static_cast<uint32_t>(keyDelay_));
    }
    fw::CustomComboBox::KeyDown(key, shift);
}

void TZivBaseComboBox::TimerEvent(fw::Object*, int32_t, uint32_t, int32_t) {
    // A one-time trigger is spent once it has fired, so its number must not be removed from the
    // pool later.
    searchTimer_ = -1;
    // Backspace does not cancel a pending trigger. Completing now would bring back the characters
    // just deleted.
    if (lastKeyBackspace_) {
        return;
    }
    const int start = SelStart();
    uint16_t key = kCompletionKey;
    KeyDown(key, 0);
    // The typed part stays as it was; the completed rest is selected.
    SetSelStart(start);
    // With "Ber" typed and "Berlin" found, start is 3 and 6 - 3 = 3 characters are selected, so
    // the next key typed replaces them. The lower bound of 0 covers a text that ends before start.
    SetSelLength(std::max(0, static_cast<int>(Text().size()) - start));
}

void TZivBaseComboBox::StartHotTimer(uint32_t interval) {
    if (!controller_) {
        return;
    }
    TZivTimerPool& pool = controller_->TimerPool();
    // The former trigger is removed first, so that there is at most one and hotTimer_ always names
    // it.
    if (hotTimer_ >= 0) {
        pool.Remove(hotTimer_);
    }
    hotTimer_ = pool.Add(TTriggerEvent::Of<&TZivBaseComboBox::HotTimerEvent>(this), interval);
}

void TZivBaseComboBox::StopTimers() {
    if (!controller_) {
        return;
    }
    if (searchTimer_ >= 0) {
        controller_->TimerPool().Remove(searchTimer_);
        searchTimer_ = -1;
    }
    if (hotTimer_ >= 0) {
        controller_->TimerPool().Remove(hotTimer_);
        hotTimer_ = -1;
    }
}

// Ends the hot look by polling, since SetHot only notices the pointer while it is over the box.
// The edit part is a window of its own, and a pointer over it still counts as inside.
void TZivBaseComboBox::HotTimerEvent(fw::Object*, int32_t, uint32_t, int32_t) {
    if (inHotTimer_) {
        return;
    }
    inHotTimer_ = true;
    if (hot_ && Visible() && HandleAllocated()) {
        const fw::WindowHandle under = fw::WindowFromPoint(fw::GetCursorPos());
        // A choice-only box has no edit part (its handle is 0, as is "no window" under the pointer).
        const fw::WindowHandle edit = EditHandle();
        if (under != Handle() && (edit == 0 || under != edit)) {
            hot_ = false;
            Invalidate();
        }
    }
    inHotTimer_ = false;
}

void TZivBaseComboBox::SetHot() {
    // Hit tests arrive with every mouse move, so the box is repainted only when it turns hot, and
    // not while another application is in front.
    if (!hot_ && IsForegroundTask()) {
        hot_ = true;
        Invalidate();
    }
}

void TZivBaseComboBox::DoExit() {
    if (ItemIndex() >= 0) {
        AddItemToMRUList(ItemIndex());
        // The recent part of the items is made anew at once: otherwise the list would show the former
        // recent items, with the band under the wrong one, until the next choice.
        UpdateMRUList();
    }
    fw::CustomComboBox::DoExit();
}

void TZivBaseComboBox::DoOnMouseWheel(fw::ShiftState shift, int32_t wheelDelta, int32_t x, int32_t y) {
    if (OnMouseWheel) {
        OnMouseWheel(this, shift, wheelDelta, x, y);
    }
}

// The attached label.

void TZivBaseComboBox::LabelAttach(bool value) {
    TZivLabelHost::Attach(*this, *labelInfo_, value, Name().empty() ? "ComboBoxLabel" : Name() + "Label",
                          [this] { PositionLabel(); });
    if (value && !Loading() && labelInfo_->ALabel()) {
        labelInfo_->ALabel()->SetAutoSize(false);
    }
}

void TZivBaseComboBox::PositionLabel() {
    TZivLabelHost::Place(*this, *labelInfo_);
}

void TZivBaseComboBox::SetBounds(int left, int top, int width, int height) {
    // The framework takes the new bounds first, because the label is placed relative to them.
    fw::CustomComboBox::SetBounds(left, top, width, height);
    TZivLabelHost::HostMoved(*this, [this] { PositionLabel(); });
}

// Messages.

void TZivBaseComboBox::WndProc(fw::Message& message) {
    // The label's handling comes first and can end the processing of a message.
    if (TZivLabelHost::HandleMessage(*this, *labelInfo_, message, [this] { PositionLabel(); })) {
        return;
    }
    switch (message.Msg) {
    case fw::WM_SETFOCUS:
    case fw::WM_KILLFOCUS: {
        const uint32_t focusMessage = message.Msg;
        fw::CustomComboBox::WndProc(message);
        PostEnterExitNotice(*this, focusMessage);
        return;
    }
    case OM_AFTERENTER:
    case OM_AFTEREXIT:
        RaiseEnterExitEvent(this, message.Msg, AfterEnter, AfterExit);
        return;
    case fw::WM_MOUSEWHEEL:
        fw::CustomComboBox::WndProc(message);
        // The wheel and the position are signed 16-bit halves: a turn of -120 arrives as 65416 and
        // needs the cast to become negative again. Positions can be negative on a screen left of
        // or above the main one.
        DoOnMouseWheel(fw::KeysToShiftState(fw::LoWord(message.WParam)),
                       static_cast<int16_t>(fw::HiWord(message.WParam)),
                       static_cast<int16_t>(fw::LoWord(static_cast<uintptr_t>(message.LParam))),
                       static_cast<int16_t>(fw::HiWord(static_cast<uintptr_t>(message.LParam))));
        return;
    case fw::CM_VISIBLECHANGED:
        fw::CustomComboBox::WndProc(message);
        TZivLabelHost::VisibilityChanged(*this, *labelInfo_);
        return;
    case fw::CM_FONTCHANGED:
        fw::CustomComboBox::WndProc(message);
        if (!Loading()) {
            RecalcHeight();
        }
        return;
    case fw::WM_NCHITTEST:
        fw::CustomComboBox::WndProc(message);
        // The hit test serves as the sign that the pointer is over the box; HotTimerEvent later
        // finds out that it has left.
        if (hotTrack_) {
            SetHot();
        }
        return;
    case fw::WM_PAINT:
        if (hotTrack_ && !Designing()) {
            PaintHotTrack();
            // The borders are drawn after the face so that they lie over it.
            PaintBorders();
            message.Result = 1;
            return;
        }
        fw::CustomComboBox::WndProc(message);
        return;
    case kCnCommand:
        switch (fw::HiWord(message.WParam)) {
        case fw::CBN_DROPDOWN:
            dropDownIndex_ = ItemIndex();
            break;
        case fw::CBN_CLOSEUP:
            if (ItemIndex() >= 0) {
                // The text is taken first, since adding to the recent part can insert a copy at
                // the top and shift the items. It is then put back as the current text, by which
                // SelectionChanged finds the item again.
                const std::string text = Items().Strings(ItemIndex());
                AddItemToMRUList(ItemIndex());
                SetText(text);
                Click();
                SelectionChanged();
            }
            Invalidate();
            break;
        case fw::CBN_SETFOCUS:
            hasFocus_ = true;
            Invalidate();
            break;
        case fw::CBN_KILLFOCUS:
            hasFocus_ = false;
            Invalidate();
            break;
        default:
            break;
        }
        // The framework gets the notice last, when the recent part and hasFocus_ are already up to
        // date.
        fw::CustomComboBox::WndProc(message);
        return;
    default:
        fw::CustomComboBox::WndProc(message);
        return;
    }
}

TZivComboBox::TZivComboBox(fw::Component* owner) : TZivBaseComboBox(owner) {}

TZivComboBox::~TZivComboBox() = default;

} // namespace kx::widgets
