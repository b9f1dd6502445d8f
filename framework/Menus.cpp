#include "framework/Menus.h"

namespace kx::fw {

MenuItem::MenuItem(Component* owner) : Component(owner) {}
MenuItem::~MenuItem() = default;
MenuItem* MenuItem::Items(int index) const {
    return items_.at(static_cast<size_t>(index));
}
int MenuItem::IndexOf(const MenuItem*) const {
    return -1;
}
void MenuItem::Add(MenuItem* item) {
    Insert(Count(), item);
}
void MenuItem::Insert(int, MenuItem*) {}
void MenuItem::Delete(int) {}
void MenuItem::Remove(MenuItem*) {}
void MenuItem::Clear() {}
void MenuItem::Click() {}

PopupMenu::PopupMenu(Component* owner) : Component(owner), items_(new MenuItem(this)) {}
PopupMenu::~PopupMenu() = default;
MenuItem* PopupMenu::Popup(int, int) {
    return nullptr;
}

PopupMenuChoice SetPopupMenuChoiceForTests(PopupMenuChoice choice) {
    return choice;
}

} // namespace kx::fw
