/*
 * Pushes the settings stored in a dialog component onto a form handed in by the caller.
 * DoFormPlacement changes only that form, so settings altered afterwards reach it only through
 * another call. Execute throws here, so a dialog that can be run has to override it.
 */
#include "app/widgets/dialogs/ZivBaseDialog.h"

#include "framework/Exception.h"
#include "framework/Screen.h"

namespace kx::widgets {

void TZivDialogPlacement::Assign(const fw::Persistent& source) {
    if (const auto* other = dynamic_cast<const TZivDialogPlacement*>(&source)) {
        Position = other->Position;
        Top = other->Top;
        Left = other->Left;
        Height = other->Height;
        Width = other->Width;
        return;
    }
    // A source of any other type is left to the base class.
    fw::Persistent::Assign(source);
}

TZivBaseDialog::TZivBaseDialog(fw::Component* owner) : TZivComponent(owner) {}

TZivBaseDialog::~TZivBaseDialog() = default;

bool TZivBaseDialog::Execute() {
    throw fw::EAbstractError();
}

void TZivBaseDialog::DoFormPlacement(fw::Form* form) {
    if (!form) {
        return;
    }
    form->SetCaption(caption_);
    form->SetFont(font_);
    form->SetIcon(icon_);
    // doSizeable is option 1, so its mask is 2: options of 0 or 1 give the fixed border.
    const bool sizeable = (options_ & DialogOptionBit(TZivDialogOption::doSizeable)) != 0;
    form->SetBorderStyle(sizeable ? fw::FormBorderStyle::bsSizeable : fw::FormBorderStyle::bsDialog);
    // A dialog opened over a stay-on-top window must not fall behind it.
    const fw::Form* active = fw::Screen::ActiveForm();
    if (active && active->Style() == fw::FormStyle::fsStayOnTop) {
        form->SetStyle(fw::FormStyle::fsStayOnTop);
    }
    // Size goes first because the centring below reads it back from the form.
    form->SetHeight(placement_.Height);
    form->SetWidth(placement_.Width);
    // Integer division truncates toward zero, also when the form is larger than the screen.
    const int centredLeft = (fw::Screen::Width() - form->Width()) / 2;
    switch (placement_.Position) {
    case TZivDialogPosition::mpCenter:
        form->SetTop((fw::Screen::Height() - form->Height()) / 2);
        form->SetLeft(centredLeft);
        break;
    case TZivDialogPosition::mpCenterTop:
        // A third of the spare height goes above: 250 high on a 1000-high screen gives top 250,
        // not 375.
        form->SetTop((fw::Screen::Height() - form->Height()) / 3);
        form->SetLeft(centredLeft);
        break;
    case TZivDialogPosition::mpCustom:
        form->SetTop(placement_.Top);
        form->SetLeft(placement_.Left);
        break;
    }
}

} // namespace kx::widgets
