/*
 * Keeps one window maker per document kind in a process-wide table and gives MDI child forms their
 * style. A kind is registered first and its maker is then looked up by the same index.
 */
#include "app/ChildWindow.h"

#include <array>

namespace kx::app {

ChildWindow::ChildWindow(fw::Component* owner, ChildWindowClass windowClass)
    : fw::Form(owner), windowClass_(windowClass) {
    SetStyle(fw::FormStyle::fsMDIChild);
}

ChildWindow::~ChildWindow() = default;

namespace {

// Built on first use, so a registration made during static initialisation finds it ready.
std::array<ChildWindowMaker, 3>& makers() {
    static std::array<ChildWindowMaker, 3> table;
    return table;
}

} // namespace

ChildWindowMaker RegisterChildWindowKind(DocumentKind kind, ChildWindowMaker maker) {
    ChildWindowMaker& slot = makers()[static_cast<size_t>(kind)];
    // The former maker goes back to the caller, who can register it again later.
    ChildWindowMaker previous = std::move(slot);
    slot = std::move(maker);
    return previous;
}

const ChildWindowMaker& ChildWindowMakerOf(DocumentKind kind) {
    // The result is a reference, so the empty maker has to outlive the call.
    static const ChildWindowMaker none;
    if (kind == DocumentKind::kUnknown) {
        return none;
    }
    return makers()[static_cast<size_t>(kind)];
}

} // namespace kx::app
