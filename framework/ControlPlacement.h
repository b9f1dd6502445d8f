#pragma once

#include "framework/Form.h"
#include "framework/Label.h"

#include <string>

// Building a form in code: a control made, owned by the form, named, put on its parent and placed in one call.
namespace kx::fw {

template <typename T>
T* PlaceControl(Form* form, WinControl* parent, const char* name, int left, int top, int width, int height) {
    auto* control = Create<T>(form);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// A label sized to its caption, with its top left corner at Left, Top.
Label* PlaceLabel(Form* form, WinControl* parent, const char* name, const std::string& caption, int left, int top);

} // namespace kx::fw
