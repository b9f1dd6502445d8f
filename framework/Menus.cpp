#include "framework/Menus.h"

#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Format.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/MenuShortCuts.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>
#include <QPointer>
#include <algorithm>
#include <functional>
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

// Ties a chosen action to its item.
using MenuBinder = std::function<void(QAction* action, MenuItem* item)>;

void FillMenu(QWidget& target, const MenuItem& item, const MenuBinder& bind, MenuOwner owner);

// Shows an item's own state on the action that stands for it.
void ShowItemState(QAction& action, const MenuItem& item, MenuOwner owner) {
    action.setEnabled(item.Enabled());
    // Only a checked item is made checkable: a checkable action shows an empty box in some styles.
    action.setCheckable(item.Checked());
    action.setChecked(item.Checked());
    if (item.ShortCut() != 0 && item.Count() == 0) {
        // Shown beside the caption. The key itself is handled by the form's key handling (menu shortcuts are
        // looked at before the focused control), so Qt's own shortcut only lives inside the open menu.
        action.setShortcut(qt::KeySequenceOf(item.ShortCut()));
        action.setShortcutContext(Qt::WidgetShortcut);
    }
    if (owner == MenuOwner::Bar) {
        action.setStatusTip(qt::ToQString(item.Hint()));
    }
}

// Takes every entry out of a menu, sub-menus included (they go once the current event is done).
void EmptyMenu(QMenu& menu) {
    const QList<QMenu*> subMenus = menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu.clear();
    for (QMenu* sub : subMenus) {
        sub->hide();
        sub->deleteLater();
    }
}

// A sub-menu is opening: its item's click runs first (it may enable, check, add or take away sub-items), then
// the menu is filled afresh from the items as they are now, so what the handler changed shows in this opening.
void OpenSubMenu(QMenu& menu, const std::shared_ptr<LifeWatch>& watch, const MenuBinder& bind, MenuOwner owner) {
    const QPointer<QMenu> alive(&menu);
    if (auto* item = static_cast<MenuItem*>(watch->Watched())) {
        try {
            item->Click();
        } catch (...) {
            HandleException(watch->Alive() ? item : nullptr);
        }
    }
    if (!alive) {
        return;
    }
    EmptyMenu(menu);
    if (auto* item = static_cast<MenuItem*>(watch->Watched())) {
        FillMenu(menu, *item, bind, owner);
    }
}

// Fills a bar or a menu with the visible sub-items of Item: sub-menus for those with sub-items of their own,
// actions for the others, each bound to its item by Bind.
void FillMenu(QWidget& target, const MenuItem& item, const MenuBinder& bind, MenuOwner owner) {
    const bool bar = owner == MenuOwner::Bar;
    auto* targetMenu = qobject_cast<QMenu*>(&target);
    auto* targetBar = qobject_cast<QMenuBar*>(&target);
    const QFont font = bar ? qt::ToQFont(MenuFont()) : QFont();
    for (int i = 0; i < item.Count(); ++i) {
        MenuItem* sub = item.Items(i);
        if (!sub->Visible()) {
            continue;
        }
        if (sub->IsLine()) {
            targetMenu ? targetMenu->addSeparator() : targetBar->addSeparator();
            continue;
        }
        // Captions mark their mnemonic with "&" ("&&" is one "&"), which is Qt's convention too.
        const QString caption = qt::ToQString(sub->Caption());
        if (sub->Count() > 0) {
            QMenu* subMenu = targetMenu ? targetMenu->addMenu(caption) : targetBar->addMenu(caption);
            subMenu->setEnabled(sub->Enabled());
            if (bar) {
                subMenu->setFont(font);
            }
            ShowItemState(*subMenu->menuAction(), *sub, owner);
            FillMenu(*subMenu, *sub, bind, owner);
            auto watch = std::make_shared<LifeWatch>(sub);
            QObject::connect(subMenu, &QMenu::aboutToShow, subMenu,
                             [subMenu, watch, bind, owner]() { OpenSubMenu(*subMenu, watch, bind, owner); });
        } else {
            QAction* action = targetMenu ? targetMenu->addAction(caption) : targetBar->addAction(caption);
            ShowItemState(*action, *sub, owner);
            bind(action, sub);
        }
    }
}

// Finds the first item below Root, in menu order, that has the shortcut and is shown with everything above it.
MenuItem* FindShortCut(const MenuItem& root, uint16_t shortCut) {
    for (int i = 0; i < root.Count(); ++i) {
        MenuItem* sub = root.Items(i);
        if (!sub->Visible() || sub->IsLine()) {
            continue;
        }
        if (sub->Count() == 0 && sub->ShortCut() == shortCut) {
            return sub;
        }
        if (MenuItem* found = FindShortCut(*sub, shortCut)) {
            return found;
        }
    }
    return nullptr;
}

// Shows the menu built from Root at the screen point and waits for it to close; answers the chosen item.
MenuItem* RunMenu(MenuItem& root, Point screenPoint) {
    qt::EnsureApplication();
    QMenu menu;
    std::map<QAction*, MenuItem*> actions;
    FillMenu(
        menu, root, [&actions](QAction* action, MenuItem* item) { actions[action] = item; }, MenuOwner::Popup);
    // Sub-menus filled afresh while open leave their old actions in the map; a pointer Qt uses again is bound
    // anew before it can be chosen.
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

// Chooses the item that has the shortcut below Root, as the key would on the original menus: the clicks of
// the items above it run first, from the top, as when their menus open (so that they can enable or disable
// it), then the item's own click, when it is still listed, shown and enabled. A handler that gives the
// shortcut to another item sends the search round again. True when an item's click ran.
bool ChooseShortCut(MenuItem& root, uint16_t shortCut, Object* sender) {
    if (shortCut == 0) {
        return false;
    }
    const LifeWatch rootAlive(&root);
    // Bounded: handlers that keep moving the shortcut between items must not hold the key for ever.
    for (int round = 0; round < 8; ++round) {
        MenuItem* item = FindShortCut(root, shortCut);
        if (!item) {
            return false;
        }
        std::vector<MenuItem*> above;
        for (MenuItem* it = item->Parent(); it && it != &root; it = it->Parent()) {
            above.insert(above.begin(), it);
        }
        const LifeWatch itemAlive(item);
        try {
            for (MenuItem* parent : above) {
                if (!rootAlive.Alive() || !ListedBelow(root, parent) || !parent->Enabled()) {
                    return false;
                }
                parent->Click();
            }
            if (!rootAlive.Alive() || !itemAlive.Alive() || !ListedBelow(root, item)) {
                return false;
            }
            if (item->ShortCut() != shortCut) {
                continue;
            }
            if (!Choosable(root, item)) {
                return false;
            }
            item->Click();
        } catch (...) {
            HandleException(sender);
        }
        return true;
    }
    return false;
}

// Virtual-key codes and the Qt keys that name them in a shortcut.
struct KeyName {
    uint16_t virtualKey;
    Qt::Key key;
};

constexpr KeyName kNamedKeys[] = {
    {VK_BACK, Qt::Key_Backspace},    {VK_TAB, Qt::Key_Tab},         {VK_RETURN, Qt::Key_Return},
    {VK_PAUSE, Qt::Key_Pause},       {VK_ESCAPE, Qt::Key_Escape},   {VK_SPACE, Qt::Key_Space},
    {VK_PRIOR, Qt::Key_PageUp},      {VK_NEXT, Qt::Key_PageDown},   {VK_END, Qt::Key_End},
    {VK_HOME, Qt::Key_Home},         {VK_LEFT, Qt::Key_Left},       {VK_UP, Qt::Key_Up},
    {VK_RIGHT, Qt::Key_Right},       {VK_DOWN, Qt::Key_Down},       {VK_SNAPSHOT, Qt::Key_Print},
    {VK_INSERT, Qt::Key_Insert},     {VK_DELETE, Qt::Key_Delete},   {VK_HELP, Qt::Key_Help},
    {VK_MULTIPLY, Qt::Key_Asterisk}, {VK_ADD, Qt::Key_Plus},        {VK_SUBTRACT, Qt::Key_Minus},
    {VK_DECIMAL, Qt::Key_Period},    {VK_DIVIDE, Qt::Key_Slash},    {VK_OEM_1, Qt::Key_Semicolon},
    {VK_OEM_PLUS, Qt::Key_Equal},    {VK_OEM_COMMA, Qt::Key_Comma}, {VK_OEM_MINUS, Qt::Key_Minus},
    {VK_OEM_PERIOD, Qt::Key_Period}, {VK_OEM_2, Qt::Key_Slash},     {VK_OEM_3, Qt::Key_QuoteLeft},
    {VK_OEM_4, Qt::Key_BracketLeft}, {VK_OEM_5, Qt::Key_Backslash}, {VK_OEM_6, Qt::Key_BracketRight},
    {VK_OEM_7, Qt::Key_Apostrophe},
};

// The Qt key for a virtual-key code; 0 for a key without a name.
int QtKeyOf(uint16_t virtualKey) {
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return virtualKey; // Qt's letter and digit keys are their upper-case characters too.
    }
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) {
        return Qt::Key_0 + (virtualKey - VK_NUMPAD0);
    }
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24) {
        return Qt::Key_F1 + (virtualKey - VK_F1);
    }
    for (const KeyName& named : kNamedKeys) {
        if (named.virtualKey == virtualKey) {
            return named.key;
        }
    }
    return 0;
}

} // namespace

namespace qt {

uint16_t ShortCutOf(uint16_t virtualKey, Qt::KeyboardModifiers modifiers) {
    if (virtualKey == 0 || virtualKey == VK_SHIFT || virtualKey == VK_CONTROL || virtualKey == VK_MENU) {
        return 0;
    }
    uint16_t shortCut = virtualKey & 0xFF;
    if (modifiers & Qt::ShiftModifier) {
        shortCut |= kShortCutShift;
    }
    if (modifiers & Qt::ControlModifier) {
        shortCut |= kShortCutCtrl;
    }
    if (modifiers & Qt::AltModifier) {
        shortCut |= kShortCutAlt;
    }
    return shortCut;
}

QKeySequence KeySequenceOf(uint16_t shortCut) {
    const int key = QtKeyOf(shortCut & 0xFF);
    if (key == 0) {
        return {};
    }
    Qt::KeyboardModifiers modifiers;
    if (shortCut & kShortCutShift) {
        modifiers |= Qt::ShiftModifier;
    }
    if (shortCut & kShortCutCtrl) {
        modifiers |= Qt::ControlModifier;
    }
    if (shortCut & kShortCutAlt) {
        modifiers |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

bool MenuShortCutPressed(WinControl* control, uint16_t shortCut) {
    if (!control || shortCut == 0) {
        return false;
    }
    const LifeWatch controlAlive(control);
    // The popup menus of the control and of the controls it lies in, nearest first.
    std::vector<PopupMenu*> popups;
    for (Control* c = control; c; c = c->Parent()) {
        if (PopupMenu* popup = c->GetPopupMenu()) {
            popups.push_back(popup);
        }
    }
    for (PopupMenu* popup : popups) {
        const LifeWatch popupAlive(popup);
        if (popupAlive.Alive() && popup->IsShortCut(shortCut)) {
            return true;
        }
        if (!controlAlive.Alive()) {
            return true;
        }
    }
    // The main menus: of the control's own form, of the outermost form it lies in, and of every form whose
    // window holds its window (a child form inside a main window's client area, which Qt counts as a window of
    // its own).
    std::vector<Form*> forms;
    const auto note = [&forms](Form* form) {
        if (form && std::find(forms.begin(), forms.end(), form) == forms.end()) {
            forms.push_back(form);
        }
    };
    note(GetParentForm(control));
    Control* outermost = control;
    while (outermost->Parent()) {
        outermost = outermost->Parent();
    }
    note(dynamic_cast<Form*>(outermost));
    if (control->HandleAllocated()) {
        for (QWidget* w = PeerOf(control->Handle()); w; w = w->parentWidget()) {
            if (const WindowHandle handle = HandleOfWidget(w)) {
                note(dynamic_cast<Form*>(FindControl(handle)));
            }
        }
    }
    std::vector<std::unique_ptr<LifeWatch>> menus;
    for (Form* form : forms) {
        if (form->Menu()) {
            menus.push_back(std::make_unique<LifeWatch>(form->Menu()));
        }
    }
    for (const auto& menu : menus) {
        if (menu->Alive() && static_cast<MainMenu*>(menu->Watched())->IsShortCut(shortCut)) {
            return true;
        }
        if (!controlAlive.Alive()) {
            return true;
        }
    }
    return false;
}

} // namespace qt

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

bool PopupMenu::IsShortCut(uint16_t shortCut) {
    return ChooseShortCut(*items_, shortCut, this);
}

// ---- Main menu ----

// Shared with the callbacks that Qt runs later: the menu while it lives, and whether a rebuild is waiting.
struct MainMenu::Waiting {
    MainMenu* menu = nullptr;
    bool posted = false;
    // A rebuild waits for an open menu of a bar to close.
    bool deferred = false;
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

bool MainMenu::IsShortCut(uint16_t shortCut) {
    return ChooseShortCut(*items_, shortCut, this);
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

namespace {

// The open menu of one of the bars shown in these windows, if any.
QMenu* OpenMenuOfBars(const std::vector<WindowHandle>& windows) {
    QWidget* popup = QApplication::activePopupWidget();
    for (QWidget* w = popup; w; w = w->parentWidget()) {
        for (const WindowHandle window : windows) {
            qt::Peer* peer = IsWindow(window) ? qt::PeerOf(window) : nullptr;
            if (peer && peer->MenuBar() == w) {
                return qobject_cast<QMenu*>(popup);
            }
        }
    }
    return nullptr;
}

} // namespace

void MainMenu::UpdateBars() {
    if (!waiting_->posted) {
        return;
    }
    std::erase_if(windows_, [](WindowHandle window) { return !IsWindow(window) || !qt::PeerOf(window); });
    // A menu of one of the bars is open: building the bar afresh would close it under the user's pointer. The
    // open menu was filled afresh as it opened; the bars follow once it has closed.
    if (QMenu* open = OpenMenuOfBars(windows_)) {
        if (!waiting_->deferred) {
            waiting_->deferred = true;
            QObject::connect(open, &QMenu::aboutToHide, open, [waiting = waiting_]() {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [waiting]() {
                        waiting->deferred = false;
                        if (waiting->menu) {
                            waiting->menu->UpdateBars();
                        }
                    },
                    Qt::QueuedConnection);
            });
        }
        return;
    }
    waiting_->posted = false;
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

std::string ShortCutToText(uint16_t shortCut) {
    return qt::FromQString(qt::KeySequenceOf(shortCut).toString(QKeySequence::PortableText));
}

} // namespace kx::fw
