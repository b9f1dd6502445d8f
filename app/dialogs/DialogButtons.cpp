/*
 * Places the two buttons from the right edge of the client area inwards, and leaves the effect of
 * OK to the caller by giving only Cancel a modal result.
 */
#include "app/dialogs/DialogButtons.h"

#include "framework/ControlPlacement.h"
#include "framework/Form.h"
#include "framework/GlyphButton.h"

namespace kx::app {

OkCancelButtons PlaceOkCancelButtons(fw::Form* form, int clientWidth, int clientHeight, const char* cancelCaption) {
    const int top = DialogButtonTop(clientHeight);
    OkCancelButtons buttons;
    // In a client area 300 wide, OK spans 134 to 209 and Cancel 217 to 292.
    buttons.ok = fw::PlaceControl<fw::GlyphButton>(form, form, "btnOK", clientWidth - 2 * kDialogButtonWidth - 16, top,
                                                   kDialogButtonWidth, kDialogButtonHeight);
    buttons.ok->SetCaption("&OK");
    buttons.ok->SetDefault(true);
    buttons.cancel = fw::PlaceControl<fw::GlyphButton>(form, form, "btnCancel", clientWidth - kDialogButtonWidth - 8,
                                                       top, kDialogButtonWidth, kDialogButtonHeight);
    buttons.cancel->SetCaption(cancelCaption);
    buttons.cancel->SetCancel(true);
    buttons.cancel->SetModalResult(fw::mrCancel);
    return buttons;
}

} // namespace kx::app
