/*
 * Provides an edit with an attached caption label and a controller link, and on top of it an edit
 * with a button at its right end that opens a popup. The label work is handed to TZivLabelHost. A
 * click on the button calls PopupOpen on the parent edit, which posts a message to itself, and
 * WndProc turns that into the event; closing takes the same route. Button layout hangs on
 * SetBounds, so code that changes the glyph or the button's visibility calls it with unchanged
 * bounds.
 */
#include "app/widgets/controls/ZivEdit.h"

#include "app/widgets/base/ZivComponent.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivLabelHost.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Input.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <algorithm>

namespace kx::widgets {

// TZivCustomEdit.

TZivCustomEdit::TZivCustomEdit(fw::Component* owner)
    : fw::CustomEdit(owner), labelInfo_(std::make_unique<TZivLabelInfo>()) {
    // The text does not take the component's name at design time.
    SetControlStyle(ControlStyle() & ~fw::csSetCaption);
    labelPlacement_ = 0;
    labelInfo_->OnChange = [this](fw::Object* sender) { LabelChange(sender); };
    labelInfo_->OnAttach = [this](fw::Object* sender, bool value) { LabelAttach(sender, value); };
}

// The label is released in the body because labelInfo_ still exists here; members are destroyed
// after it.
TZivCustomEdit::~TZivCustomEdit() {
    TZivLabelHost::Release(*labelInfo_);
}

std::string TZivCustomEdit::About() const {
    return kZivAboutText;
}

void TZivCustomEdit::SetController(TZivController* controller) {
    LinkController(*this, controller_, controller);
}

TZivAttachedLabel* TZivCustomEdit::GetAttachedLabel() const {
    return TZivLabelHost::AttachedLabel(*labelInfo_);
}

void TZivCustomEdit::CreateWnd() {
    FindControllerForWindow(*this, controller_);
    fw::CustomEdit::CreateWnd();
}

void TZivCustomEdit::Notification(fw::Component* component, fw::Operation operation) {
    fw::CustomEdit::Notification(component, operation);
    // The callback sends a change of controller through SetController, so linking and unlinking
    // share one path.
    ControllerNotice(controller_, component, operation, [this](TZivController* c) { SetController(c); });
    if (operation == fw::Operation::opRemove) {
        TZivLabelHost::Removed(*this, *labelInfo_, component);
    }
}

void TZivCustomEdit::LabelAttach(fw::Object*, bool value) {
    TZivLabelHost::Attach(*this, *labelInfo_, value, Name() + "Label", [this] { PositionLabel(); });
    // Checked again after attaching, since there may be no label to adjust.
    if (value && labelInfo_->ALabel()) {
        labelInfo_->ALabel()->SetAutoSize(false);
    }
}

void TZivCustomEdit::LabelChange(fw::Object*) {
    // While the form loads, label properties arrive one by one; the label is not placed for each
    // of them.
    if (!Loading()) {
        PositionLabel();
    }
}

void TZivCustomEdit::PositionLabel() {
    TZivLabelHost::Place(*this, *labelInfo_);
}

void TZivCustomEdit::SetBounds(int left, int top, int width, int height) {
    // The inherited call comes first, so the label is placed by the new bounds.
    fw::CustomEdit::SetBounds(left, top, width, height);
    TZivLabelHost::HostMoved(*this, [this] { TZivLabelHost::Follow(*this, *labelInfo_, [this] { PositionLabel(); }); });
}

void TZivCustomEdit::WndProc(fw::Message& message) {
    // A message the label host has handled ends here and does not reach the inherited procedure.
    if (TZivLabelHost::HandleMessage(*this, *labelInfo_, message, [this] { PositionLabel(); })) {
        return;
    }
    fw::CustomEdit::WndProc(message);
    if (message.Msg == fw::CM_VISIBLECHANGED) {
        TZivLabelHost::VisibilityChanged(*this, *labelInfo_);
    }
}

// TZivEdButton.

TZivEdButton::TZivEdButton(fw::Component* owner) : fw::GlyphButton(owner) {}

void TZivEdButton::Click() {
    fw::GlyphButton::Click();
    // With a parent of another type the button acts as a plain glyph button.
    if (auto* edit = dynamic_cast<TZivEdPopup*>(Parent())) {
        edit->PopupOpen();
    }
}

// Passes the focus on to the edit, so typing continues there after a click. The button takes it
// itself just when the parent is no TZivEdPopup or cannot be focused.
void TZivEdButton::SetFocus() {
    if (auto* edit = dynamic_cast<TZivEdPopup*>(Parent()); edit && edit->CanFocus()) {
        if (!edit->Focused()) {
            edit->SetFocus();
        }
        return;
    }
    fw::GlyphButton::SetFocus();
}

// TZivEdPopup.

TZivEdPopup::TZivEdPopup(fw::Component* owner) : TZivCustomEdit(owner), glyph_(std::make_unique<fw::Bitmap>()) {
    SetControlStyle(ControlStyle() & ~fw::csSetCaption);
    showButton_ = true;
    button_ = fw::Create<TZivEdButton>(this);
    button_->SetCaption("");
    button_->SetTabStop(false);
    button_->SetParent(this);
}

TZivEdPopup::~TZivEdPopup() {
    delete button_;
    button_ = nullptr;
    glyph_.reset();
}

void TZivEdPopup::CreateParams(fw::CreateParamsRec& params) {
    TZivCustomEdit::CreateParams(params);
    // Keeps the edit's own painting out of the area of its child button.
    params.Style |= fw::WS_CLIPCHILDREN;
}

void TZivEdPopup::CreateWnd() {
    TZivCustomEdit::CreateWnd();
    // SetBounds skips the button as long as there is no window, so the same bounds are applied
    // again now to place it and set the text margin.
    SetBounds(Left(), Top(), Width(), Height());
    button_->SetEnabled(GetButtonEnabled());
}

void TZivEdPopup::Loaded() {
    TZivCustomEdit::Loaded();
    button_->SetGlyph(GetButtonGlyph());
}

bool TZivEdPopup::GetButtonEnabled() {
    return !ReadOnly();
}

void TZivEdPopup::GlyphChanged() {}

// At least as wide as a vertical scroll bar, and wider if the glyph plus 4 pixels needs it: with a
// 17 pixel scroll bar, a 16 pixel glyph gives 20 and a 10 pixel one gives 17.
int TZivEdPopup::GetButtonWidth() {
    if (!showButton_) {
        return 0;
    }
    int width = fw::GetSystemMetrics(fw::SM_CXVSCROLL);
    const fw::Bitmap& glyph = GetButtonGlyph();
    if (!glyph.Empty()) {
        width = std::max(width, glyph.Width() + 4);
    }
    return width;
}

fw::Bitmap& TZivEdPopup::GetButtonGlyph() {
    if (!glyph_) {
        glyph_ = std::make_unique<fw::Bitmap>();
    }
    return *glyph_;
}

// Null stands for an empty glyph. The bounds are applied again at the end because the glyph can
// change the button's width.
void TZivEdPopup::SetButtonGlyph(const fw::Bitmap* value) {
    if (value) {
        GetButtonGlyph().Assign(*value);
    } else {
        glyph_ = std::make_unique<fw::Bitmap>();
    }
    GlyphChanged();
    button_->SetGlyph(GetButtonGlyph());
    SetBounds(Left(), Top(), Width(), Height());
}

void TZivEdPopup::SetShowButton(bool value) {
    if (value == showButton_) {
        return;
    }
    showButton_ = value;
    SetBounds(Left(), Top(), Width(), Height());
}

void TZivEdPopup::SetBounds(int left, int top, int width, int height) {
    TZivCustomEdit::SetBounds(left, top, width, height);
    if (HandleAllocated()) {
        PlaceButton();
    }
}

void TZivEdPopup::PlaceButton() {
    // A hidden button is shrunk to nothing and the margin goes back to 0, so the text can use the
    // full width.
    if (!showButton_) {
        button_->SetBounds(0, 0, 0, 0);
        SetRightMargin(0);
        return;
    }
    const int h = ClientRect().Height();
    const int w = GetButtonWidth();
    // The offset from the right depends on the border. For a width of 100 and a button of 17, the
    // left edge is 83 without a border, 79 with the 3D one and 82 with the flat one, which also
    // leaves a pixel at the top and bottom.
    if (GetBorderStyle() == fw::BorderStyle::bsNone) {
        button_->SetBounds(Width() - w, 0, w, h);
    } else if (Ctl3D()) {
        button_->SetBounds(Width() - w - 4, 0, w, h);
    } else {
        button_->SetBounds(Width() - w - 1, 1, w, h - 2);
    }
    // The text ends where the button begins.
    SetRightMargin(std::max(0, ClientRect().Width() - button_->Left()));
}

// The flag changes at once, but the event is posted and so runs after the current click or key has
// been dealt with.
void TZivEdPopup::PopupOpen() {
    popupActive_ = true;
    fw::PostMessage(Handle(), ZM_POPUPOPENED, 0, 0);
}

void TZivEdPopup::PopupClose(fw::Object*) {
    popupActive_ = false;
    fw::PostMessage(Handle(), ZM_POPUPCLOSED, 0, 0);
}

void TZivEdPopup::WndProc(fw::Message& message) {
    switch (message.Msg) {
    case ZM_POPUPOPENED:
        if (OnPopupOpen) {
            OnPopupOpen(this);
        }
        return;
    case ZM_POPUPCLOSED:
        if (OnPopupClose) {
            OnPopupClose(this);
        }
        return;
    case fw::CM_DIALOGKEY:
        // While the popup is open, all dialog keys are reported as handled, so Tab does not leave
        // the edit and Return or Escape does not press a form's default or cancel button. Those
        // two close the popup instead.
        if (popupActive_) {
            if (message.WParam == fw::VK_RETURN || message.WParam == fw::VK_ESCAPE) {
                PopupClose(this);
            }
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    TZivCustomEdit::WndProc(message);
}

} // namespace kx::widgets
