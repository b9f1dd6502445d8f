#pragma once

// What a menu bar or menu shows, as one line for a test to compare: captions, their shortcuts after a tab,
// "-" for separators, " (off)" after disabled and " (x)" after checked entries, and (when asked) the entries of
// sub-menus in brackets.
#include <QAction>
#include <QList>
#include <QMenu>
#include <string>

namespace kx::test {

// One entry: "-" for a separator, else its caption, shortcut and states.
inline std::string ShownEntry(const QAction& action) {
    if (action.isSeparator()) {
        return "-";
    }
    std::string entry = action.text().toStdString();
    if (!action.shortcut().isEmpty()) {
        entry += "\t" + action.shortcut().toString().toStdString();
    }
    return entry + (action.isEnabled() ? "" : " (off)") + (action.isChecked() ? " (x)" : "");
}

enum class SubMenus { hidden, shown };

inline std::string ShownMenu(const QList<QAction*>& actions, SubMenus subMenus = SubMenus::hidden) {
    std::string out;
    for (const QAction* action : actions) {
        if (!out.empty()) {
            out += " | ";
        }
        out += ShownEntry(*action);
        if (subMenus == SubMenus::shown && !action->isSeparator() && action->menu()) {
            out += " [" + ShownMenu(action->menu()->actions(), subMenus) + "]";
        }
    }
    return out;
}

} // namespace kx::test
