#include "app/widgets/base/ZivController.h"

#include "framework/Form.h"

namespace kx::widgets {

TZivController::TZivController(fw::Component* owner) : TZivComponent(owner) {}

TZivController::~TZivController() = default;

TZivController* FindController(const fw::Form* form) {
    if (!form) {
        return nullptr;
    }
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* controller = dynamic_cast<TZivController*>(form->Components(i))) {
            return controller;
        }
    }
    return nullptr;
}

void ResolveController(fw::Form* form, TZivController*& controller) {
    if (controller) {
        return;
    }
    controller = FindController(form);
    if (controller || !form) {
        return;
    }
    auto* made = fw::Create<TZivController>(form);
    try {
        made->SetName("ZivController1");
    } catch (...) {
        delete made;
        controller = nullptr;
        throw;
    }
    controller = made;
}

fw::Form* GetImmediateParentForm(const fw::Control* control) {
    return control ? fw::GetParentForm(control->Parent()) : nullptr;
}

} // namespace kx::widgets
