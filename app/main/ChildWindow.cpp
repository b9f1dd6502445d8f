/*
 * Gives document windows their MDI child style and distinct component names, and keeps one table
 * of window makers, which registration fills and the main window reads to open a document by kind.
 */
#include "app/main/ChildWindow.h"

#include "app/shared/AppGlobals.h"
#include "framework/Application.h"

#include <array>
#include <string>

namespace kx::app {

ChildWindow::ChildWindow(fw::Component* owner, ChildWindowClass windowClass)
    : fw::Form(owner), windowClass_(windowClass) {
    SetStyle(fw::FormStyle::fsMDIChild);
}

ChildWindow::~ChildWindow() = default;

void ChildWindow::SetUniqueName(const std::string& base) {
    std::string name = base;
    // Without an owner the loop ends at once and the base name stands.
    for (int n = 2; Owner() != nullptr && Owner()->FindComponent(name) != nullptr; ++n) {
        name = base + "_" + std::to_string(n);
    }
    SetName(name);
}

void ChildWindow::TellWindowStaysWhileBusy() {
    constexpr uint32_t kWindowStaysWhileBusy = 1114;
    constexpr uint32_t kTitle = 1901;
    fw::MessageBox(LoadResourceString(kWindowStaysWhileBusy), LoadResourceString(kTitle),
                   fw::MB_OK | fw::MB_ICONINFORMATION);
}

namespace {

// Indexed by DocumentKind value, 0 to 2, without a range check. The local static is built on first
// use, so registering during static initialisation works in any order.
std::array<ChildWindowMaker, 3>& makers() {
    static std::array<ChildWindowMaker, 3> table;
    return table;
}

} // namespace

ChildWindowMaker RegisterChildWindowKind(DocumentKind kind, ChildWindowMaker maker) {
    ChildWindowMaker& slot = makers()[static_cast<size_t>(kind)];
    ChildWindowMaker previous = std::move(slot);
    slot = std::move(maker);
    return previous;
}

const ChildWindowMaker& ChildWindowMakerOf(DocumentKind kind) {
    // Static because the function returns a reference, which must outlive the call.
    static const ChildWindowMaker none;
    if (kind == DocumentKind::kUnknown) {
        return none;
    }
    return makers()[static_cast<size_t>(kind)];
}

} // namespace kx::app
