/*
 * Makes a form-owned label and places its corner before the caption is set.
 */
#include "framework/ControlPlacement.h"

namespace kx::fw {

Label* PlaceLabel(Form* form, WinControl* parent, const char* name, const std::string& caption, int left, int top) {
    auto* label = Create<Label>(form);
    label->SetName(name);
    label->SetParent(parent);
    label->SetAutoSize(true);
    // Passes the current size back, so only the corner changes.
    label->SetBounds(left, top, label->Width(), label->Height());
    label->SetCaption(caption);
    return label;
}

} // namespace kx::fw
