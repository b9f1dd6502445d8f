#pragma once

// The OK and Cancel buttons of the program's dialogs, side by side at the bottom right of the client area.
namespace kx::fw {
class Form;
class GlyphButton;
} // namespace kx::fw

namespace kx::app {

constexpr int kDialogButtonWidth = 75;
constexpr int kDialogButtonHeight = 25;

// The top of the button row in a client area this high (8 pixels above the bottom edge).
constexpr int DialogButtonTop(int clientHeight) {
    return clientHeight - kDialogButtonHeight - 8;
}

struct OkCancelButtons {
    fw::GlyphButton* ok = nullptr;
    fw::GlyphButton* cancel = nullptr;
};

// Places "btnOK" ("&OK", the default button) and "btnCancel" (the cancel button, closing the dialog as
// cancelled) on the form, whose client area is clientWidth by clientHeight. Each dialog keeps its own Cancel
// caption.
OkCancelButtons PlaceOkCancelButtons(fw::Form* form, int clientWidth, int clientHeight, const char* cancelCaption);

} // namespace kx::app
