#include "framework/Menus.h"

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Format.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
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
    Component* Watched() const { return watched_; }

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

// Whom a menu is filled for: a popup menu takes Qt's own look; a form's menu bar gives its sub-menus the menu
// font (they open as windows of their own, which take no font from the bar) and its entries their items' hints
// for the status line.
enum class MenuOwner { Popup, Bar };

// Fills a bar or a menu with the visible sub-items of Item: sub-menus for those with sub-items of their own,
// actions for the others, each bound to its item by Bind.
template <class Target, class Binder>
void FillMenu(Target& target, const MenuItem& item, const Binder& bind, MenuOwner owner) {
    const bool bar = owner == MenuOwner::Bar;
    const QFont font = bar ? qt::ToQFont(MenuFont()) : QFont();
    for (int i = 0; i < item.Count(); ++i) {
        MenuItem* sub = item.Items(i);
        if (!sub->Visible()) {
            continue;
        }
        if (sub->IsLine()) {
            target.addSeparator();
            continue;
        }
        // Captions mark their mnemonic with "&" ("&&" is one "&"), which is Qt's convention too.
        const QString caption = qt::ToQString(sub->Caption());
        if (sub->Count() > 0) {
            QMenu* subMenu = target.addMenu(caption);
            subMenu->setEnabled(sub->Enabled());
            if (bar) {
                subMenu->setFont(font);
                subMenu->menuAction()->setStatusTip(qt::ToQString(sub->Hint()));
            }
            FillMenu(*subMenu, *sub, bind, owner);
        } else {
            QAction* action = target.addAction(caption);
            action->setEnabled(sub->Enabled());
            if (bar) {
                action->setStatusTip(qt::ToQString(sub->Hint()));
            }
            bind(action, sub);
        }
    }
}

// Shows the menu built from Root at the screen point and waits for it to close; answers the chosen item.
MenuItem* RunMenu(MenuItem& root, Point screenPoint) {
    qt::EnsureApplication();
    QMenu menu;
    std::map<QAction*, MenuItem*> actions;
    FillMenu(
        menu, root, [&actions](QAction* action, MenuItem* item) { actions[action] = item; }, MenuOwner::Popup);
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

void MenuItem::SetCaption(const std::string& caption) {
    if (caption != caption_) {
        caption_ = caption;
        Changed();
    }
}

void MenuItem::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        Changed();
    }
}

void MenuItem::SetShortCut(uint16_t shortCut) {
    if (shortCut != shortCut_) {
        shortCut_ = shortCut;
        Changed();
    }
}

void MenuItem::SetChecked(bool checked) {
    if (checked != checked_) {
        checked_ = checked;
        Changed();
    }
}

void MenuItem::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        Changed();
    }
}

void MenuItem::SetHint(const std::string& hint) {
    if (hint != hint_) {
        hint_ = hint;
        Changed();
    }
}

void MenuItem::Changed() {
    MenuItem* root = this;
    while (root->parent_) {
        root = root->parent_;
    }
    if (root->OnChange) {
        const NotifyEvent handler = root->OnChange;
        handler(this);
    }
}

MenuItem::~MenuItem() {
    OnChange = nullptr;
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
    Changed();
}

void MenuItem::Delete(int index) {
    CheckIndex(index, Count());
    items_[static_cast<size_t>(index)]->parent_ = nullptr;
    items_.erase(items_.begin() + index);
    Changed();
}

void MenuItem::Remove(MenuItem* item) {
    const int index = IndexOf(item);
    if (index >= 0) {
        Delete(index);
    }
}

void MenuItem::Clear() {
    if (items_.empty()) {
        return;
    }
    for (MenuItem* item : items_) {
        item->parent_ = nullptr;
    }
    items_.clear();
    Changed();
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

// ---- Main menu ----

// Shared with the callbacks that Qt runs later: the menu while it lives, and whether a rebuild is waiting.
struct MainMenu::Waiting {
    MainMenu* menu = nullptr;
    bool posted = false;
};

MainMenu::MainMenu(Component* owner)
    : Component(owner), items_(new MenuItem(this)), waiting_(std::make_shared<Waiting>()) {
    waiting_->menu = this;
    items_->OnChange = [this](Object*) { ItemsChanged(); };
}

MainMenu::~MainMenu() {
    waiting_->menu = nullptr;
    items_->OnChange = nullptr;
    for (const WindowHandle window : windows_) {
        if (qt::Peer* peer = IsWindow(window) ? qt::PeerOf(window) : nullptr) {
            peer->SetMenuBar(nullptr, 0);
        }
    }
}

void MainMenu::ShowIn(WindowHandle window) {
    // Windows destroyed meanwhile (a form's window made anew) are forgotten.
    std::erase_if(windows_, [](WindowHandle shown) { return !IsWindow(shown); });
    if (std::find(windows_.begin(), windows_.end(), window) == windows_.end()) {
        windows_.push_back(window);
    }
    BuildBar(window);
}

void MainMenu::HideFrom(WindowHandle window) {
    const auto found = std::find(windows_.begin(), windows_.end(), window);
    if (found == windows_.end()) {
        return;
    }
    windows_.erase(found);
    if (qt::Peer* peer = IsWindow(window) ? qt::PeerOf(window) : nullptr) {
        peer->SetMenuBar(nullptr, 0);
    }
}

void MainMenu::ItemsChanged() {
    if (windows_.empty() || waiting_->posted) {
        return;
    }
    waiting_->posted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [waiting = waiting_]() {
            if (waiting->menu) {
                waiting->menu->UpdateBars();
            }
        },
        Qt::QueuedConnection);
}

void MainMenu::UpdateBars() {
    if (!waiting_->posted) {
        return;
    }
    waiting_->posted = false;
    std::erase_if(windows_, [](WindowHandle window) { return !IsWindow(window) || !qt::PeerOf(window); });
    // A copy: building a bar tells the form of its new client area, and its handlers may change the menu.
    const std::vector<WindowHandle> windows = windows_;
    const auto alive = waiting_;
    for (const WindowHandle window : windows) {
        if (!alive->menu) {
            return;
        }
        BuildBar(window);
    }
}

void MainMenu::BuildBar(WindowHandle window) {
    qt::Peer* peer = IsWindow(window) ? qt::PeerOf(window) : nullptr;
    if (!peer) {
        return;
    }
    auto* bar = new QMenuBar;
    bar->setNativeMenuBar(false);
    bar->setFont(qt::ToQFont(MenuFont()));
    bar->setFixedHeight(MenuBarHeight());
    const auto alive = waiting_;
    // The click runs once the menu has closed and the event that chose the item is done (the item's click may
    // free the bar, and the item itself).
    const auto bind = [alive](QAction* action, MenuItem* item) {
        auto watch = std::make_shared<LifeWatch>(item);
        QObject::connect(action, &QAction::triggered, action, [alive, watch]() {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [alive, watch]() {
                    MainMenu* menu = alive->menu;
                    auto* chosen = static_cast<MenuItem*>(watch->Watched());
                    if (!menu || !chosen || !ListedBelow(menu->Items(), chosen) || !Choosable(menu->Items(), chosen)) {
                        return;
                    }
                    try {
                        chosen->Click();
                    } catch (...) {
                        HandleException(alive->menu);
                    }
                },
                Qt::QueuedConnection);
        });
    };
    FillMenu(*bar, *items_, bind, MenuOwner::Bar);
    peer->SetMenuBar(bar, MenuBarHeight());
}

int MenuBarHeight() {
    static int height = 0;
    if (height == 0) {
        qt::EnsureApplication();
        QMenuBar bar;
        bar.setNativeMenuBar(false);
        bar.setFont(qt::ToQFont(MenuFont()));
        bar.addAction(QStringLiteral("&Wy"));
        height = std::max(GetSystemMetrics(SM_CYMENU), bar.sizeHint().height());
    }
    return height;
}

PopupMenuChoice SetPopupMenuChoiceForTests(PopupMenuChoice choice) {
    return std::exchange(ChoiceHook(), std::move(choice));
}

std::string ShortCutToText(uint16_t) {
    return {};
}

} // namespace kx::fw
