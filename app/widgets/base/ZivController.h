#pragma once

#include "app/widgets/base/ZivComponent.h"

namespace kx::fw {
class Control;
class Form;
} // namespace kx::fw

// The form's controller: the invisible component the entry controls of one form share. Here is what the
// control bases need of it: the class, and how a control finds its form and the form's controller.
namespace kx::widgets {

class TZivController : public TZivComponent {
public:
    explicit TZivController(fw::Component* owner);
    ~TZivController() override;
};

// The first component the form owns that is a controller, in component order; null when none (or no
// form).
TZivController* FindController(const fw::Form* form);
// Leaves a controller in Controller: the one given, else the form's, else a new one the form owns,
// named "ZivController1". When that name is taken the new controller is freed, Controller becomes null
// and the naming error passes on.
void ResolveController(fw::Form* form, TZivController*& controller);
// The first form among the control's parents (the control itself is not looked at), or null.
fw::Form* GetImmediateParentForm(const fw::Control* control);

} // namespace kx::widgets
