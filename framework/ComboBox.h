#pragma once

#include "framework/ListBox.h"
#include "framework/StringList.h"
#include "framework/WinControl.h"

#include <cstdint>
#include <functional>
#include <string>

// The combo box: a face that shows the chosen item (or, in the drop-down style, an editable text) with a
// button at its right, and a list of items that drops down below it.
//
// Its kind comes from the window parameters when the window is made (a descendant's CreateParams decides):
// CBS_DROPDOWN (editable text and list) or CBS_DROPDOWNLIST (choice only), and CBS_OWNERDRAWFIXED or
// CBS_OWNERDRAWVARIABLE for items drawn by DrawItem (variable: each item has its own height, asked of
// MeasureItem when it is added and settable afterwards). Style sets those bits for callers that do not
// override CreateParams, and recreates the window.
//
// Items keep their texts and objects (Items; changes there show at once: the choice follows its item, and
// is gone when its item is). ItemIndex is the chosen item, -1 for none; choosing an item puts its text in
// the face, and no choice empties the edit part. Text is the face's text: in a choice-only box the chosen
// item's (setting it chooses the item with that text); in the drop-down style the edit part's, which
// keeps the choice only while it is the chosen item's text. Typing while the list is dropped highlights the
// first item that begins with the text; typing in the closed box leaves no choice.
//
// What happens is told to the control itself as CN_COMMAND with the notification code in the high word of
// WParam, in the order Windows combo boxes send them: CBN_DROPDOWN before the list shows, CBN_SELCHANGE when
// the user moves the choice (keys, the wheel, or a click on an item of the list), CBN_CLOSEUP after the
// list hides, CBN_SELENDOK/CBN_SELENDCANCEL before it as the list closes with or without a choice (without
// one, choice and text go back to what they were when it dropped), CBN_EDITUPDATE and CBN_EDITCHANGE after
// the user changed the edit part's text, CBN_SETFOCUS and CBN_KILLFOCUS as the box gains
// and loses the focus. The control's own handling of CN_COMMAND calls DropDown, CloseUp, Select, Change and
// Click, which raise the events below; a descendant that handles CN_COMMAND itself passes on what it does
// not take.
//
// Items are drawn through CN_DRAWITEM (a DrawItemStruct with CtlType ODT_COMBOBOX and the canvas to draw on),
// whose handling calls DrawItem with GetCanvas answering that canvas, in the dropped list as in the face.
// Owner-drawn variable items are measured through CN_MEASUREITEM (a MeasureItemStruct), whose handling calls
// MeasureItem, when they come into Items.
//
// Painting: WM_PAINT paints the face (Paint: the chosen item through DrawItem with ODS_COMBOBOXEDIT, the
// button). A descendant that answers WM_PAINT itself paints the whole face on GetCanvas (the control's own
// surface); in the drop-down style the edit part is a window of its own lying over the face (EditHandle),
// which keeps showing the text.
//
// Keys: in the drop-down style the edit part holds the focus; its keys go to the box first (OnKeyDown,
// KeyDown, OnKeyPress, KeyPress), and what the box leaves edits the text. Alt+Down, Alt+Up and F4 drop the
// list or close it with the highlighted item; while it is dropped Up, Down, Page Up, Page Down move the
// highlight, Return chooses and Escape closes without choosing. In the closed box Up and Down move the
// choice; in a choice-only box Home and End choose the first and last item, and a typed character chooses
// the next item that begins with it. The form's active control is the box, whichever part has the focus;
// WM_SETFOCUS and WM_KILLFOCUS reach the box when the focus comes into it or leaves it. Hit tests over the
// edit part reach the box as well.
//
// Mouse: a press on the face or the button drops the list (or closes it); while dropped the list holds the
// mouse: moving over an item highlights it (ItemIndex follows, quietly: the face keeps its text and no
// CBN_SELCHANGE is sent, so passing over the list on the way elsewhere changes nothing), a click on an
// item (or the release of the press that dropped it) chooses it (CBN_SELCHANGE, then CBN_SELENDOK), a press
// outside the list closes it without a choice. The list shows DropDownCount rows, with a scroll bar when
// there are more items; the wheel scrolls it while it shows, and moves the choice in the closed box that has
// the focus. The list opens below the box, or above it when the screen's work area has no room below.
namespace kx::fw {

constexpr uint32_t CBS_SIMPLE = 0x0001;
constexpr uint32_t CBS_DROPDOWN = 0x0002;
constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
constexpr uint32_t CBS_OWNERDRAWFIXED = 0x0010;
constexpr uint32_t CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
constexpr uint32_t CBS_HASSTRINGS = 0x0200;

constexpr uint16_t CBN_SELCHANGE = 1;
constexpr uint16_t CBN_DBLCLK = 2;
constexpr uint16_t CBN_SETFOCUS = 3;
constexpr uint16_t CBN_KILLFOCUS = 4;
constexpr uint16_t CBN_EDITCHANGE = 5;
constexpr uint16_t CBN_EDITUPDATE = 6;
constexpr uint16_t CBN_DROPDOWN = 7;
constexpr uint16_t CBN_CLOSEUP = 8;
constexpr uint16_t CBN_SELENDOK = 9;
constexpr uint16_t CBN_SELENDCANCEL = 10;

constexpr uint32_t ODT_COMBOBOX = 3;
constexpr uint32_t ODS_COMBOBOXEDIT = 0x1000;

struct MeasureItemStruct {
    uint32_t CtlType = ODT_COMBOBOX;
    uint32_t CtlID = 0;
    int ItemID = -1;
    int ItemWidth = 0;
    int ItemHeight = 0;
    uintptr_t ItemData = 0;
};

inline MeasureItemStruct* MeasureItemOf(intptr_t lParam) {
    return reinterpret_cast<MeasureItemStruct*>(lParam);
}

class ComboEditPart;
class ComboListPart;

enum class ComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class CustomComboBox : public CustomControl {
public:
    explicit CustomComboBox(Component* owner);
    ~CustomComboBox() override;

    // Items: texts with objects (not owned).
    StringList& Items() { return items_; }
    const StringList& Items() const { return items_; }
    // Copies the texts and objects of Source into Items.
    void SetItems(const StringList& source);

    int ItemIndex() const { return itemIndex_; }
    // -1 or an index of Items; others give -1. The face shows the item's text. No notification.
    void SetItemIndex(int index);
    std::string Text() const;
    void SetText(const std::string& text);

    ComboBoxStyle Style() const { return style_; }
    void SetStyle(ComboBoxStyle style);
    // The height of items (owner-drawn: the fixed or default height; others: from the font) and of the face's
    // item area. Setting it recreates the window.
    int ItemHeight() const;
    void SetItemHeight(int height);
    // Owner-drawn variable: the height of one item (what MeasureItem answered, or what was set since).
    int ItemHeightOf(int index) const;
    void SetItemHeightOf(int index, int height);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int count) { dropDownCount_ = count; }
    // The width of the dropped list in pixels; 0 (and anything below the box's width) gives the box's width.
    int DroppedWidth() const { return droppedWidth_; }
    void SetDroppedWidth(int width);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);
    bool Sorted() const { return items_.Sorted(); }
    void SetSorted(bool sorted);

    bool DroppedDown() const;
    // Shows or hides the list as a user would (with the notifications).
    void SetDroppedDown(bool dropped);

    // The edit part's selection (drop-down style; a choice-only box answers 0 and ignores them).
    int SelStart() const;
    void SetSelStart(int start);
    int SelLength() const;
    void SetSelLength(int length);
    void SelectAll();
    // The edit part's window (0 in a choice-only box): the window under the pointer (WindowFromPoint) is
    // the box itself or this one while the pointer is over the box.
    WindowHandle EditHandle() const;
    // The dropped list's window while it shows, else 0.
    WindowHandle ListHandle() const;

    // In the drop-down style the focus goes to the edit part.
    void SetFocus() override;
    // The box or its edit part has the focus.
    bool HasFocus() const;

    void WndProc(Message& message) override;
    void DefaultHandler(Message& message) override;

    NotifyEvent OnChange;
    NotifyEvent OnDropDown;
    NotifyEvent OnCloseUp;
    NotifyEvent OnSelect;
    DrawItemEvent OnDrawItem;
    std::function<void(WinControl* control, int index, int& height)> OnMeasureItem;

protected:
    void CreateParams(CreateParamsRec& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void Paint() override;
    void KeyDown(uint16_t& key, ShiftState shift) override;
    void KeyPress(char& key) override;
    void BoundsChanged(bool sizeChanged) override;
    // The width of the button at the face's right.
    int ButtonWidth() const;
    // Sends the notification to the control itself (CN_COMMAND).
    void Notify(uint16_t code);

    // Draws one item on GetCanvas (in the list, or in the face with ODS_COMBOBOXEDIT in State): OnDrawItem
    // when assigned, else the text on the highlight or window colour.
    virtual void DrawItem(int index, const Rect& rect, uint32_t state);
    // An owner-drawn variable item's height (preset to ItemHeight).
    virtual void MeasureItem(int index, int& height);
    virtual void DropDown();
    virtual void CloseUp();
    virtual void Select();
    virtual void Change();
    void Click() override;

private:
    friend class ComboEditPart;
    friend class ComboListPart;

    struct Kept {
        std::string text;
        Object* object = nullptr;
        int height = 0;
    };

    // Items changed: heights kept for the items still there, new ones measured, the choice followed.
    void ItemsChanged();
    int MeasuredHeight(int index);
    void DrawItemOn(Canvas& canvas, int index, const Rect& rect, uint32_t state);
    bool EditStyle() const { return editStyle_; }
    // The item rows of the list: their height.
    int RowHeight(int index) const;
    // Moves the choice as the user does (the face follows, CBN_SELCHANGE).
    void ChooseByUser(int index);
    // The pointer over the dropped list highlights an item: ItemIndex follows it, nothing is told and the face
    // keeps its text; closing the list with a choice shows and tells it.
    void HighlightByPointer(int index);
    void ShowChoice();
    void OpenList();
    void CloseList(bool choose);
    // A key the box itself handles; false to leave it to the edit part.
    bool BoxKey(uint16_t key, bool alt);
    bool BoxChar(char key);
    void EditChangedByUser();

    StringList items_;
    std::vector<Kept> kept_;
    ComboEditPart* edit_ = nullptr;
    ComboListPart* list_ = nullptr;
    std::string text_;
    // The text when the list dropped, given back when it closes without a choice.
    std::string dropText_;
    bool editStyle_ = true;
    bool ownerDrawVariable_ = false;
    bool dropped_ = false;
    int dropIndex_ = -1;
    // The choice last told with CBN_SELCHANGE (or the one when the list dropped).
    int toldIndex_ = -1;
    bool inItemsChanged_ = false;
    int selStart_ = 0;
    int selLength_ = 0;
    int itemIndex_ = -1;
    ComboBoxStyle style_ = ComboBoxStyle::csDropDown;
    int itemHeight_ = 0;
    int dropDownCount_ = 8;
    int droppedWidth_ = 0;
    int maxLength_ = 0;
};

// The combo box a program puts on its forms: the drop-down style (an edit part to type any text in, and the
// list to choose from) unless given another Style. Text and ItemIndex tell what the user typed or chose;
// text typed by hand leaves ItemIndex at -1, even when it equals an item's text.
class ComboBox : public CustomComboBox {
public:
    explicit ComboBox(Component* owner);
    ~ComboBox() override;
};

} // namespace kx::fw
