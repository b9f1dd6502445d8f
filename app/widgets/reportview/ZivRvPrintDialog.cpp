#include "app/widgets/reportview/ZivRvPrintDialog.h"

#include "app/widgets/base/ZivController.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "framework/Application.h"
#include "framework/Bevel.h"
#include "framework/CheckBox.h"
#include "framework/ControlPlacement.h"
#include "framework/Exception.h"
#include "framework/GlyphButton.h"
#include "framework/Label.h"
#include "framework/RadioGroup.h"

#include <memory>
#include <string>
#include <utility>

namespace kx::widgets {

namespace {

constexpr int kClientWidth = 299;
constexpr int kClientHeight = 305;

// The left column holds the two combo boxes (at the places their labels need above them), the group
// control, the orientation choice and the check box; the right column the buttons and, under a line, the
// page being printed. Everything stays inside the top 240 pixels, so that the window shows all of it also
// at the 400 x 250 the program gives it.
constexpr int kLeft = 8;
constexpr int kColumnWidth = 200;
constexpr int kButtonLeft = 216;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonStep = 31;

fw::GlyphButton* MakeButton(fw::Form* form, const char* name, const char* caption, int top) {
    auto* button = fw::PlaceControl<fw::GlyphButton>(form, form, name, kButtonLeft, top, kButtonWidth, kButtonHeight);
    button->SetCaption(caption);
    return button;
}

fw::RadioGroup* MakeRadioGroup(fw::Form* form, const char* name, const char* caption,
                               std::initializer_list<const char*> items, const fw::Rect& bounds) {
    auto* group = fw::Create<fw::RadioGroup>(form);
    group->SetName(name);
    group->SetParent(form);
    group->SetBoundsRect(bounds);
    group->SetCaption(caption);
    for (const char* item : items) {
        group->Items().Add(item);
    }
    group->SetItemIndex(0);
    return group;
}

// Gives Host an attached label with Caption (the label is made on the host's form and follows the host).
void AttachLabel(TZivBaseComboBox& host, const char* caption) {
    host.LabelInfo().SetVisible(true);
    if (host.LabelInfo().ALabel()) {
        host.LabelInfo().ALabel()->SetCaption(caption);
    }
}

} // namespace

// ---- the print window -------------------------------------------------------------------------------------

TZivfrmRptVwPrintDlg::TZivfrmRptVwPrintDlg(fw::Component* owner) : fw::Form(owner) {
    BeginLoading();
    SetName("ZivfrmRptVwPrintDlg");
    SetBorderStyle(fw::FormBorderStyle::bsDialog);
    SetCaption("Report View Print Dialog");
    const int border = BorderThickness();
    SetBounds(Left(), Top(), kClientWidth + 2 * border, kClientHeight + 2 * border);

    ZivController1 = fw::Create<TZivController>(this);
    ZivController1->SetName("ZivController1");
    ZivController1->SetEntryOptions(EfoBit(efoAutoSelect) | EfoBit(efoBeepOnError) | EfoBit(efoInsertPushes));
    ZivController1->SetEpoch(1900);

    ZivPrinterComboBox1 = fw::Create<TZivPrinterComboBox>(this);
    ZivPrinterComboBox1->SetName("ZivPrinterComboBox1");
    ZivPrinterComboBox1->SetParent(this);
    ZivPrinterComboBox1->SetBounds(kLeft, 23, kColumnWidth, ZivPrinterComboBox1->Height());
    ZivPrinterComboBox1->SetShowIcons(true);
    ZivPrinterComboBox1->SetSelectPrinter(true);
    ZivPrinterComboBox1->SetAutoSearch(true);
    ZivPrinterComboBox1->SetOcbStyle(TZivComboStyle::ocsDropDown);
    ZivPrinterComboBox1->SetMRUListCount(3);

    ZivViewComboBox1 = fw::Create<TZivViewComboBox>(this);
    ZivViewComboBox1->SetName("ZivViewComboBox1");
    ZivViewComboBox1->SetParent(this);
    ZivViewComboBox1->SetBounds(kLeft, 65, kColumnWidth, ZivViewComboBox1->Height());
    ZivViewComboBox1->OnChange = [this](fw::Object* sender) { ZivViewComboBox1Change(sender); };

    RadioGroup1 = MakeRadioGroup(this, "RadioGroup1", " Group control ",
                                 {"Expand all groups", "Collapse all groups", "Use current"},
                                 fw::Rect{kLeft, 96, kLeft + kColumnWidth, 168});
    RadioGroup2 = MakeRadioGroup(this, "RadioGroup2", " Paper Orientation ", {"Portrait", "Landscape"},
                                 fw::Rect{kLeft, 172, kLeft + kColumnWidth, 210});
    RadioGroup2->SetColumns(2);

    chkSelected = fw::Create<fw::CheckBox>(this);
    chkSelected->SetName("chkSelected");
    chkSelected->SetParent(this);
    chkSelected->SetBounds(kLeft, 216, kColumnWidth, 17);
    chkSelected->SetCaption("Print only selected items");

    btnOk = MakeButton(this, "btnOk", "OK", 23);
    btnOk->SetDefault(true);
    btnOk->OnClick = [this](fw::Object* sender) { OkClicked(sender); };
    btnCancel = MakeButton(this, "btnCancel", "Cancel", 23 + kButtonStep);
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(fw::mrCancel);
    btnAbort = MakeButton(this, "btnAbort", "Abort", 23 + 2 * kButtonStep);
    btnAbort->SetEnabled(false);
    btnAbort->OnClick = [this](fw::Object* sender) { btnAbortClick(sender); };
    btnHelp = MakeButton(this, "btnHelp", "Help", 23 + 3 * kButtonStep);
    btnHelp->SetEnabled(false);
    btnHelp->OnClick = [this](fw::Object* sender) { btnHelpClick(sender); };

    Bevel1 = fw::Create<fw::Bevel>(this);
    Bevel1->SetName("Bevel1");
    Bevel1->SetParent(this);
    Bevel1->SetShape(fw::BevelShape::bsTopLine);
    Bevel1->SetBounds(kButtonLeft, 152, kButtonWidth, 8);
    lblPageText = fw::PlaceLabel(this, this, "lblPageText", "Printing page ", kButtonLeft, 160);
    lblPageText->SetVisible(false);
    lblPageNumber = fw::PlaceLabel(this, this, "lblPageNumber", "", kButtonLeft, 176);
    EndLoading();

    // Attached labels are made once the form stands (not while it loads).
    AttachLabel(*ZivPrinterComboBox1, "Printer:");
    AttachLabel(*ZivViewComboBox1, "View to print:");
}

TZivfrmRptVwPrintDlg::~TZivfrmRptVwPrintDlg() {
    // OnDestroy handlers see the controls still in place.
    DoDestroy();
}

void TZivfrmRptVwPrintDlg::UpdateEnabledStates() {
    TZivCustomReportView* reportView = Dialog ? Dialog->ReportView() : nullptr;
    RadioGroup1->SetEnabled(reportView && reportView->GetIsGrouped());
    chkSelected->SetEnabled(reportView && reportView->MultiSelect());
}

void TZivfrmRptVwPrintDlg::ReportViewChanged(TZivCustomReportView*, TRvChangeEvent event) {
    if (event == TRvChangeEvent::rvViewSelect && !printing_) {
        UpdateEnabledStates();
    }
}

void TZivfrmRptVwPrintDlg::SetPrintingState(bool printing) {
    printing_ = printing;
    lblPageText->SetVisible(printing);
    btnOk->SetEnabled(!printing);
    btnCancel->SetEnabled(!printing);
    ZivViewComboBox1->SetEnabled(!printing);
    RadioGroup1->SetEnabled(!printing);
    ZivPrinterComboBox1->SetEnabled(!printing);
    btnAbort->SetEnabled(printing);
}

void TZivfrmRptVwPrintDlg::btnOkClick(fw::Object*) {
    TZivCustomReportView* reportView = Dialog ? Dialog->ReportView() : nullptr;
    if (!reportView || !reportView->ActiveViewObject()) {
        return;
    }
    TRVPrintMode mode = TRVPrintMode::pmCurrent;
    switch (RadioGroup1->ItemIndex()) {
    case 0:
        mode = TRVPrintMode::pmExpandAll;
        break;
    case 1:
        mode = TRVPrintMode::pmCollapseAll;
        break;
    case 2:
        mode = TRVPrintMode::pmCurrent;
        break;
    default:
        throw fw::Exception("Internal error");
    }
    // The page reports come here while this window prints; the report view's own handler is given back
    // afterwards, so that no later printing calls into a window that is gone.
    TZivPrintStatusEvent savedStatus =
        std::exchange(reportView->OnPrintStatus,
                      [this](fw::Object* sender, int32_t page, bool& abort) { PrintStatus(sender, page, abort); });
    SetPrintingState(true);
    AbortFlag = false;
    try {
        fw::GetPrinter().SetOrientation(RadioGroup2->ItemIndex() == 0 ? fw::PrinterOrientation::poPortrait
                                                                      : fw::PrinterOrientation::poLandscape);
        reportView->Print(mode, chkSelected->Visible() && chkSelected->Checked());
    } catch (...) {
        reportView->OnPrintStatus = std::move(savedStatus);
        SetPrintingState(false);
        throw;
    }
    reportView->OnPrintStatus = std::move(savedStatus);
    SetPrintingState(false);
    // Also after an abort: the window has done what it was asked.
    SetModalResult(fw::mrOk);
}

void TZivfrmRptVwPrintDlg::OkClicked(fw::Object* sender) {
    if (!Modal()) {
        btnOkClick(sender);
        return;
    }
    // An exception would otherwise end in the application's handler inside the modal loop, and Execute's
    // caller would never learn that nothing was printed.
    try {
        btnOkClick(sender);
    } catch (const fw::EAbort&) {
        // The user called the print off (a choice of the output file cancelled): nothing was printed, and the
        // window ends as by Cancel.
        SetModalResult(fw::mrCancel);
    } catch (...) {
        failure_ = std::current_exception();
        SetModalResult(fw::mrAbort);
    }
}

void TZivfrmRptVwPrintDlg::PrintStatus(fw::Object*, int32_t page, bool& abort) {
    lblPageNumber->SetCaption(std::to_string(page));
    abort = AbortFlag;
    // Lets the Abort button be pressed between pages.
    fw::ProcessMessages();
}

void TZivfrmRptVwPrintDlg::btnAbortClick(fw::Object*) {
    AbortFlag = true;
    SetCaption("Aborting....");
}

void TZivfrmRptVwPrintDlg::ZivViewComboBox1Change(fw::Object*) {
    UpdateEnabledStates();
}

void TZivfrmRptVwPrintDlg::btnHelpClick(fw::Object*) {
    if (Dialog && Dialog->OnHelpClick) {
        Dialog->OnHelpClick(this);
    }
}

// ---- the dialog component ---------------------------------------------------------------------------------

TZivRvPrintDialog::TZivRvPrintDialog(fw::Component* owner) : TZivBaseDialog(owner) {
    rvOptions_ = kDefaultOptions;
}

TZivRvPrintDialog::~TZivRvPrintDialog() {
    SetReportView(nullptr);
}

void TZivRvPrintDialog::SetReportView(TZivCustomReportView* value) {
    if (reportView_ == value) {
        return;
    }
    if (reportView_) {
        reportView_->RemoveFreeNotification(this);
    }
    reportView_ = value;
    if (reportView_) {
        reportView_->FreeNotification(this);
    }
}

void TZivRvPrintDialog::Notification(fw::Component* component, fw::Operation operation) {
    TZivBaseDialog::Notification(component, operation);
    if (operation == fw::Operation::opRemove && component == reportView_) {
        reportView_ = nullptr;
    }
}

bool TZivRvPrintDialog::Execute() {
    if (!reportView_) {
        throw fw::Exception("Print dialog's Report view property not assigned");
    }
    // The window lives for this call only, whatever way it ends.
    std::unique_ptr<TZivfrmRptVwPrintDlg> form(fw::Create<TZivfrmRptVwPrintDlg>(nullptr));
    TZivfrmRptVwPrintDlg& f = *form;
    struct FormReference {
        TZivfrmRptVwPrintDlg*& slot;
        ~FormReference() { slot = nullptr; }
    } reference{form_};
    form_ = &f;
    DoFormPlacement(&f);

    const auto shown = [this](TZivRvPOption option) { return (rvOptions_ & RvPOptionBit(option)) != 0; };
    f.ZivViewComboBox1->SetVisible(shown(TZivRvPOption::rdShowViewCombo));
    if (f.ZivViewComboBox1->Visible()) {
        f.ZivViewComboBox1->SetReportView(reportView_);
    }
    f.RadioGroup1->SetVisible(shown(TZivRvPOption::rdShowGroupControl));
    f.ZivPrinterComboBox1->SetVisible(shown(TZivRvPOption::rdShowPrinterCombo));
    f.chkSelected->SetVisible(shown(TZivRvPOption::rdShowSelectedCheckbox));
    if (f.chkSelected->Visible()) {
        f.chkSelected->SetChecked(PrintSelectedOnly);
    }
    f.btnHelp->SetVisible(shown(TZivRvPOption::rdShowHelp));

    f.Dialog = this;
    f.UpdateEnabledStates();
    const TRVNotifyEvent listener = TRVNotifyEvent::Of<&TZivfrmRptVwPrintDlg::ReportViewChanged>(&f);
    reportView_->RegisterChangeNotification(listener);
    struct Unregister {
        TZivCustomReportView*& reportView;
        const TRVNotifyEvent& listener;
        ~Unregister() {
            // Unless the report view went meanwhile (and its listeners with it).
            if (reportView) {
                reportView->UnRegisterChangeNotification(listener);
            }
        }
    } unregister{reportView_, listener};
    f.SetCaption(Caption());
    f.RadioGroup2->SetItemIndex(defaultOrientation_ == fw::PrinterOrientation::poPortrait ? 0 : 1);

    const fw::ModalResult result = f.ShowModal();
    // A failure of the print job ended the window; it reaches the caller once the window is gone.
    std::exception_ptr failure = std::exchange(f.failure_, nullptr);
    form.reset();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result != fw::mrCancel;
}

} // namespace kx::widgets
