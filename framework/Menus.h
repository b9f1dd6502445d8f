#pragma once

#include "framework/Component.h"
#include "framework/Messages.h"
#include "framework/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Menus: items in a tree under a popup menu or a form's main menu, shown through Qt's menus.
//
// An item's caption marks its mnemonic with "&" ("&&" shows one "&"); the caption "-" makes it a separator.
// An item with sub-items opens a sub-menu; one without runs its click handler when chosen. Hidden items are
// not shown; disabled ones are shown greyed and cannot be chosen. A popup menu's items are read afresh each
// time it is shown, so changes made before showing (enabling in an OnPopup handler) count. A main menu's bar
// follows every change of its items (see MainMenu).
//
// Items are components: their owner frees them. A parent item lists its sub-items without owning them;
// an item freed while listed leaves its parent's list first.
namespace kx::fw {

class MenuItem : public Component {
public:
    explicit MenuItem(Component* owner);
    ~MenuItem() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // True for a separator (caption "-").
    bool IsLine() const { return caption_ == "-"; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    intptr_t Tag() const { return tag_; }
    void SetTag(intptr_t tag) { tag_ = tag; }
    // The item's help text (shown as the action's status tip).
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    // The item's shortcut key: a virtual-key code in the low byte with the shift flags (kShortCutShift,
    // kShortCutCtrl, kShortCutAlt) above it; 0 for none. The shortcut is shown beside the caption and chooses
    // the item (its Click, when it is visible and enabled in a visible, enabled menu) when pressed in the form
    // that shows the menu, wherever the focus is in that form, also when the item's menu is not open. The
    // clicks of the items above it run first, as when their menus open. A hidden item's shortcut, or a
    // disabled one's, leaves the key to the focused control (MainMenu::IsShortCut).
    uint16_t ShortCut() const { return shortCut_; }
    void SetShortCut(uint16_t shortCut);
    // A check mark beside the caption.
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // The group the item belongs to when menus are merged; kept for the program, with no effect here.
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int groupIndex) { groupIndex_ = groupIndex; }

    // --- Sub-items ---
    int Count() const { return static_cast<int>(items_.size()); }
    // The sub-item at Index (EListError outside the list).
    MenuItem* Items(int index) const;
    int IndexOf(const MenuItem* item) const;
    MenuItem* Parent() const { return parent_; }
    void Add(MenuItem* item);
    // Lists Item at Index (0..Count); an item listed under another parent leaves that list first.
    void Insert(int index, MenuItem* item);
    // Takes the sub-item at Index out of the list without freeing it.
    void Delete(int index);
    void Remove(MenuItem* item);
    void Clear();

    // Runs OnClick (a disabled item does nothing). An item with sub-items runs it each time its menu opens,
    // before the menu's items are read, so that the handler can change them (enable, check, add, remove).
    virtual void Click();
    NotifyEvent OnClick;

    // Raised on the topmost item of a tree (the one without parent) after a change that shows: a caption, the
    // enabled or visible state or the hint of an item below it or of itself, and sub-items listed or taken out
    // (also by freeing them). Sender is the item that changed.
    NotifyEvent OnChange;

private:
    void Changed();

    std::string caption_;
    std::string hint_;
    bool enabled_ = true;
    bool visible_ = true;
    intptr_t tag_ = 0;
    uint16_t shortCut_ = 0;
    bool checked_ = false;
    int groupIndex_ = 0;
    MenuItem* parent_ = nullptr;
    std::vector<MenuItem*> items_;
};

// Shift flags of a shortcut (MenuItem::ShortCut) and its text ("Ctrl+N", "Ctrl+Up"; "" for 0).
constexpr uint16_t kShortCutShift = 0x2000;
constexpr uint16_t kShortCutCtrl = 0x4000;
constexpr uint16_t kShortCutAlt = 0x8000;
constexpr uint16_t MakeShortCut(uint16_t key, uint16_t shift) {
    return static_cast<uint16_t>(key | shift);
}
std::string ShortCutToText(uint16_t shortCut);

class PopupMenu : public Component {
public:
    explicit PopupMenu(Component* owner);
    ~PopupMenu() override;

    // The root item, whose sub-items are the menu's items.
    MenuItem& Items() { return *items_; }
    // Whether a right click on a control that has this menu shows it.
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }

    // Runs OnPopup, shows the menu with its top-left corner at screen point (X, Y) and waits in the menu's
    // own event loop until it closes. The chosen item's click runs after the menu has closed, before Popup
    // returns. Answers the chosen item, or null when the menu was dismissed (or the item freed by its click).
    MenuItem* Popup(int x, int y);
    NotifyEvent OnPopup;

    // A key pressed in a control that has this menu (or in a control inside it): chooses the item with that
    // shortcut as MainMenu::IsShortCut does. True when an item was chosen.
    bool IsShortCut(uint16_t shortCut);

private:
    MenuItem* items_;
    bool autoPopup_ = true;
};

// A form's main menu (Form::SetMenu): its root item's sub-items are the entries of the bar across the top of the
// form's window, above the client area. An entry with sub-items opens its menu; one without is chosen on the bar
// itself. The bar is built afresh after its items change, once the current message is done (items are often
// added and freed many at a time). Choosing an item runs its click after Qt's menu has closed and the event that
// chose it is done, provided the item is still in the menu, visible and enabled then; the click may free items.
// What a click raises goes to the application's exception handler. Alt and a letter that no control of the form
// takes as its accelerator opens the bar's entry with that mnemonic (or chooses it when it has no menu).
class MainMenu : public Component {
public:
    explicit MainMenu(Component* owner);
    ~MainMenu() override;

    // The root item, whose sub-items are the bar's entries.
    MenuItem& Items() { return *items_; }

    // Shows the bar in a form's window, or takes it away; used by Form.
    void ShowIn(WindowHandle window);
    void HideFrom(WindowHandle window);
    // Builds the bars now when a change is waiting (as happens once the current message is done). While a
    // menu of a bar is open the bars wait until it has closed: the open menu shows the items as they were when
    // it opened, filled afresh then.
    void UpdateBars();

    // A key pressed in the form: the first shown item with that shortcut is chosen. The clicks of the items
    // above it run first, from the top, as when their menus open, then its own click when it is still shown and
    // enabled. True when an item was chosen (the key goes no further); false when no shown item has the
    // shortcut, or it is disabled, so that the key reaches the focused control.
    bool IsShortCut(uint16_t shortCut);

private:
    void ItemsChanged();
    void BuildBar(WindowHandle window);

    struct Waiting;
    MenuItem* items_;
    std::vector<WindowHandle> windows_;
    std::shared_ptr<Waiting> waiting_;
};

// The height of a main menu's bar: one line of the menu font with its margins.
int MenuBarHeight();

// For tests: a hook that answers a popup's choice in place of the menu's event loop. It is given the menu
// and the screen point, and answers the item to choose (null to dismiss); a disabled or hidden item, or a
// separator, counts as dismissed. The menu is not shown while a hook is set. Answers the hook it replaces;
// an empty hook restores the real loop.
using PopupMenuChoice = std::function<MenuItem*(PopupMenu& menu, Point screenPoint)>;
PopupMenuChoice SetPopupMenuChoiceForTests(PopupMenuChoice choice);

} // namespace kx::fw
