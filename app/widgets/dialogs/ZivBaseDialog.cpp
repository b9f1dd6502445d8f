#include "app/widgets/dialogs/ZivBaseDialog.h"

#include "framework/Exception.h"

namespace kx::widgets {

void TZivDialogPlacement::Assign(const fw::Persistent& source) {
    fw::Persistent::Assign(source);
}

TZivBaseDialog::TZivBaseDialog(fw::Component* owner) : TZivComponent(owner) {}
TZivBaseDialog::~TZivBaseDialog() = default;
bool TZivBaseDialog::Execute() {
    throw fw::EAbstractError();
}
void TZivBaseDialog::DoFormPlacement(fw::Form*) {}

} // namespace kx::widgets
