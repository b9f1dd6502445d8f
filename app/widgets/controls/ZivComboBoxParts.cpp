// The combo box's two helper objects: the hot-track colours and the list of recently chosen items. They
// need no window, so they live apart from the control.
#include "app/widgets/controls/ZivComboBox.h"

#include <algorithm>

namespace kx::widgets {

TZivHTColors::TZivHTColors() = default;

TZivHTColors::~TZivHTColors() = default;

void TZivHTColors::Assign(const fw::Persistent& source) {
    const auto* colors = dynamic_cast<const TZivHTColors*>(&source);
    if (!colors) {
        fw::Persistent::Assign(source);
        return;
    }
    highlight_ = colors->highlight_;
    shadow_ = colors->shadow_;
}

TZivMRUList::TZivMRUList() = default;

TZivMRUList::~TZivMRUList() = default;

void TZivMRUList::SetMaxItems(int32_t value) {
    maxItems_ = value;
    Shrink();
}

void TZivMRUList::NewItem(const std::string& s, fw::Object* obj) {
    const int index = items_.IndexOf(s);
    if (index >= 0) {
        // Already known: it only moves to the top, so the list cannot grow past its limit.
        items_.Delete(index);
        items_.Insert(0, s);
        items_.SetObjects(0, obj);
        return;
    }
    items_.Insert(0, s);
    items_.SetObjects(0, obj);
    Shrink();
}

bool TZivMRUList::RemoveItem(const std::string& s) {
    const int index = items_.IndexOf(s);
    if (index < 0) {
        return false;
    }
    items_.Delete(index);
    return true;
}

void TZivMRUList::Shrink() {
    // A limit below zero keeps nothing, like a limit of zero.
    const int limit = std::max(maxItems_, 0);
    while (items_.Count() > limit) {
        items_.Delete(items_.Count() - 1);
    }
}

void TZivMRUList::Clear() {
    items_.Clear();
}

} // namespace kx::widgets
