#include "framework/Menus.h"

#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/qt/QtApplication.h"

#include <QAction>
#include <QMenu>
#include <QPoint>
#include <algorithm>
#include <map>
#include <utility>

namespace kx::fw {

namespace {

PopupMenuChoice& ChoiceHook() {
    static PopupMenuChoice hook;
    return hook;
}

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
}

// Watches one component and forgets it when it is freed, so that code calling out to handlers can tell
// whether what it holds is still alive afterwards.
class LifeWatch : public Component {
public:
    explicit LifeWatch(Component* watched) : Component(nullptr), watched_(watched) { FreeNotification(watched); }
    bool Alive() const { return watched_ != nullptr; }

protected:
    void Notification(Component* component, Operation operation) override {
        Component::Notification(component, operation);
        if (operation == Operation::opRemove && component == watched_) {
            watched_ = nullptr;
        }
    }

private:
    Component* watched_;
};

// True when Item lies below Root and it and every item above it are visible and enabled: an item the
// shown menu would let the user choose. An item with sub-items opens a sub-menu and is no choice itself.
bool Choosable(MenuItem& root, const MenuItem* item) {
    if (!item || item->IsLine() || item->Count() > 0) {
        return false;
    }
    for (const MenuItem* it = item; it != &root; it = it->Parent()) {
        if (!it || !it->Visible() || !it->Enabled()) {
            return false;
        }
    }
    return true;
}

// Fills Menu with the visible sub-items of Item, sub-menus for those that have sub-items of their own,
// and notes which action stands for which item.
void BuildMenu(QMenu& menu, const MenuItem& item, std::map<QAction*, MenuItem*>& actions) {
    for (int i = 0; i < item.Count(); ++i) {
        MenuItem* sub = item.Items(i);
        if (!sub->Visible()) {
            continue;
        }
        if (sub->IsLine()) {
            menu.addSeparator();
            continue;
        }
        // Captions mark their mnemonic with "&" ("&&" is one "&"), which is Qt's convention too.
        const QString caption = qt::ToQString(sub->Caption());
        if (sub->Count() > 0) {
            QMenu* subMenu = menu.addMenu(caption);
            subMenu->setEnabled(sub->Enabled());
            BuildMenu(*subMenu, *sub, actions);
        } else {
            QAction* action = menu.addAction(caption);
            action->setEnabled(sub->Enabled());
            actions[action] = sub;
        }
    }
}

// Shows the menu built from Root at the screen point and waits for it to close; answers the chosen item.
MenuItem* RunMenu(MenuItem& root, Point screenPoint) {
    qt::EnsureApplication();
    QMenu menu;
    std::map<QAction*, MenuItem*> actions;
    BuildMenu(menu, root, actions);
    if (menu.isEmpty()) {
        return nullptr;
    }
    QAction* chosen = menu.exec(QPoint(screenPoint.X, screenPoint.Y));
    const auto found = actions.find(chosen);
    return found == actions.end() ? nullptr : found->second;
}

// True when Item is still listed somewhere below Root (items may be freed while a menu is open).
bool ListedBelow(const MenuItem& root, const MenuItem* item) {
    for (int i = 0; i < root.Count(); ++i) {
        if (root.Items(i) == item || ListedBelow(*root.Items(i), item)) {
            return true;
        }
    }
    return false;
}

} // namespace

MenuItem::MenuItem(Component* owner) : Component(owner) {}

MenuItem::~MenuItem() {
    if (parent_) {
        parent_->Remove(this);
    }
    for (MenuItem* item : items_) {
        item->parent_ = nullptr;
    }
}

MenuItem* MenuItem::Items(int index) const {
    CheckIndex(index, Count());
    return items_[static_cast<size_t>(index)];
}

int MenuItem::IndexOf(const MenuItem* item) const {
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

void MenuItem::Add(MenuItem* item) {
    Insert(Count(), item);
}

void MenuItem::Insert(int index, MenuItem* item) {
    if (!item) {
        throw EInvalidOperation("A menu item to insert is missing");
    }
    for (const MenuItem* it = this; it; it = it->parent_) {
        if (it == item) {
            throw EInvalidOperation("A menu item cannot be listed below itself");
        }
    }
    if (index < 0 || index > Count() - (item->parent_ == this ? 1 : 0)) {
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    if (item->parent_) {
        item->parent_->Remove(item);
    }
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
}

void MenuItem::Delete(int index) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)]->parent_ = nullptr;
    items_.erase(items_.begin() + index);
}

void MenuItem::Remove(MenuItem* item) {
    const int index = IndexOf(item);
    if (index >= 0) {
        Delete(index);
    }
}

void MenuItem::Clear() {
    for (MenuItem* item : items_) {
        item->parent_ = nullptr;
    }
    items_.clear();
}

void MenuItem::Click() {
    if (!enabled_ || !OnClick) {
        return;
    }
    // A copy: the handler may free this item, and with it the handler itself.
    const NotifyEvent handler = OnClick;
    handler(this);
}

PopupMenu::PopupMenu(Component* owner) : Component(owner), items_(new MenuItem(this)) {}

PopupMenu::~PopupMenu() = default;

MenuItem* PopupMenu::Popup(int x, int y) {
    const LifeWatch menuAlive(this);
    if (OnPopup) {
        const NotifyEvent handler = OnPopup;
        handler(this);
        if (!menuAlive.Alive()) {
            return nullptr;
        }
    }
    MenuItem* chosen = nullptr;
    if (const PopupMenuChoice hook = ChoiceHook()) {
        chosen = hook(*this, Point{x, y});
    } else {
        chosen = RunMenu(*items_, Point{x, y});
        // The menu's own loop handled other events: the menu, or the item, may be gone.
        if (!menuAlive.Alive() || !ListedBelow(*items_, chosen)) {
            return nullptr;
        }
    }
    if (!menuAlive.Alive() || !Choosable(*items_, chosen)) {
        return nullptr;
    }
    const LifeWatch chosenAlive(chosen);
    chosen->Click();
    return chosenAlive.Alive() ? chosen : nullptr;
}

PopupMenuChoice SetPopupMenuChoiceForTests(PopupMenuChoice choice) {
    return std::exchange(ChoiceHook(), std::move(choice));
}

} // namespace kx::fw
