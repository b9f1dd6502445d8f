/*
 * Builds the logon form entirely in its constructor and leaves what the user typed in the two
 * public edit fields. Controls are created between BeginLoading and EndLoading; DoCreate then
 * fires OnCreate, which runs FormCreate to swap in the instruction text from the resources. No
 * click handler reads the fields: OK carries mrOk as its modal result.
 */
#include "app/dialogs/dlgLogon.h"

#include "app/dialogs/DialogButtons.h"
#include "app/shared/AppGlobals.h"
#include "framework/ControlPlacement.h"
#include "framework/Edit.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"

namespace kx::app {

namespace {

constexpr int kClientWidth = 440;
constexpr int kClientHeight = 196;
constexpr int kFieldLeft = 112;

} // namespace

TdlgLogon::TdlgLogon(fw::Component* owner) : fw::Form(owner) {
    BeginLoading();
    SetName("dlgLogon");
    SetCaption("Logon Information");
    SetBorderStyle(fw::FormBorderStyle::bsDialog);
    SetPosition(fw::FormPosition::poScreenCenter);
    // The constants describe the client area, so the border is added on both sides: a border of 3
    // would give a form of 446 by 202.
    const int border = BorderThickness();
    SetBounds(Left(), Top(), kClientWidth + 2 * border, kClientHeight + 2 * border);

    lblInstruction = fw::PlaceLabel(this, this, "lblInstruction",
                                    "Please enter a user name and password that is valid for this Vindalux", 8, 8);
    lblSerialNum = fw::PlaceLabel(this, this, "lblSerialNum", "Serial Number:", 8, 40);
    // Starts empty, as does lblUnitDescription below; both stay blank until a caller sets their
    // captions.
    lblUnitSerialNum = fw::PlaceLabel(this, this, "lblUnitSerialNum", "", kFieldLeft, 40);
    lblDescription = fw::PlaceLabel(this, this, "lblDescription", "Description:", 8, 60);
    lblUnitDescription = fw::PlaceLabel(this, this, "lblUnitDescription", "", kFieldLeft, 60);

    lblUserName = fw::PlaceLabel(this, this, "lblUserName", "&User Name:", 8, 91);
    edtUserName =
        fw::PlaceControl<fw::Edit>(this, this, "edtUserName", kFieldLeft, 88, kClientWidth - kFieldLeft - 8, 21);
    edtUserName->SetTabStop(true);
    lblUserName->SetFocusControl(edtUserName);
    lblPassword = fw::PlaceLabel(this, this, "lblPassword", "&Password:", 8, 119);
    edtPassword =
        fw::PlaceControl<fw::Edit>(this, this, "edtPassword", kFieldLeft, 116, kClientWidth - kFieldLeft - 8, 21);
    edtPassword->SetTabStop(true);
    edtPassword->SetPasswordChar('*');
    lblPassword->SetFocusControl(edtPassword);

    const OkCancelButtons buttons = PlaceOkCancelButtons(this, kClientWidth, kClientHeight, "&Cancel");
    btnOK = buttons.ok;
    btnOK->SetModalResult(fw::mrOk);
    btnCancel = buttons.cancel;

    // Must be assigned before DoCreate below, or FormCreate would not run.
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
    EndLoading();
    SetActiveControl(edtUserName);
    DoCreate();
}

TdlgLogon::~TdlgLogon() {
    DoDestroy();
}

void TdlgLogon::FormCreate(fw::Object*) {
    // An empty resource string leaves the built-in English caption in place.
    const std::string instruction = LoadResourceString(1931);
    if (!instruction.empty()) {
        lblInstruction->SetCaption(instruction);
    }
}

} // namespace kx::app
