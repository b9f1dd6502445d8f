#pragma once

#include "app/widgets/dialogs/ZivBaseDialog.h"
#include "app/widgets/reportview/ZivCustomReportView.h"
#include "framework/Printer.h"

#include <cstdint>
#include <exception>
#include <string>

// The report view print dialog: a window that asks how a report view is to be printed (printer, view, group
// expansion, paper orientation, selected rows only), prints it while showing the page number, and lets the
// user abort between pages. Its form is made anew for each Execute.
namespace kx::fw {
class Bevel;
class CheckBox;
class GlyphButton;
class Label;
class RadioGroup;
} // namespace kx::fw

namespace kx::widgets {

class TZivController;
class TZivPrinterComboBox;
class TZivRvPrintDialog;
class TZivViewComboBox;

enum class TZivRvPOption : uint8_t {
    rdShowPrinterCombo,
    rdShowViewCombo,
    rdShowGroupControl,
    rdShowSelectedCheckbox,
    rdShowHelp
};
using TZivRvPOptions = uint32_t; // bit n = option n
constexpr TZivRvPOptions RvPOptionBit(TZivRvPOption option) {
    return TZivRvPOptions{1} << static_cast<unsigned>(option);
}

// The print window.
class TZivfrmRptVwPrintDlg : public fw::Form {
public:
    explicit TZivfrmRptVwPrintDlg(fw::Component* owner);
    ~TZivfrmRptVwPrintDlg() override;

    TZivPrinterComboBox* ZivPrinterComboBox1 = nullptr;
    TZivViewComboBox* ZivViewComboBox1 = nullptr;
    fw::RadioGroup* RadioGroup2 = nullptr; // paper orientation
    fw::RadioGroup* RadioGroup1 = nullptr; // group control
    fw::CheckBox* chkSelected = nullptr;
    fw::GlyphButton* btnOk = nullptr;
    fw::GlyphButton* btnCancel = nullptr;
    fw::GlyphButton* btnAbort = nullptr;
    fw::GlyphButton* btnHelp = nullptr;
    fw::Bevel* Bevel1 = nullptr;
    fw::Label* lblPageText = nullptr;
    fw::Label* lblPageNumber = nullptr;
    TZivController* ZivController1 = nullptr;

    // The dialog that shows the form (not owned).
    TZivRvPrintDialog* Dialog = nullptr;
    bool AbortFlag = false;

    void btnOkClick(fw::Object* sender);
    void PrintStatus(fw::Object* sender, int32_t page, bool& abort);
    void btnAbortClick(fw::Object* sender);
    void ZivViewComboBox1Change(fw::Object* sender);
    void btnHelpClick(fw::Object* sender);

    // The group control is enabled only for a grouped report view, the check box only for one that allows
    // multiple selection.
    void UpdateEnabledStates();

private:
    friend class TZivRvPrintDialog;
    // While printing: "Printing page " shows, Abort alone is enabled; afterwards the reverse.
    void SetPrintingState(bool printing);
    // OK's click while the window is modal: a failure ends the window and is kept for Execute's caller; a
    // print the user called off (EAbort) ends it as Cancel does.
    void OkClicked(fw::Object* sender);
    // The report view's change notice while the window is up: another active view re-judges the controls
    // (however it was chosen; the view combo box makes its choice active only as its list closes).
    void ReportViewChanged(TZivCustomReportView* sender, TRvChangeEvent event);

    bool printing_ = false;

    std::exception_ptr failure_;
};

class TZivRvPrintDialog : public TZivBaseDialog {
public:
    static constexpr TZivRvPOptions kDefaultOptions = 15;

    explicit TZivRvPrintDialog(fw::Component* owner);
    ~TZivRvPrintDialog() override;

    fw::PrinterOrientation DefaultOrientation() const { return defaultOrientation_; }
    void SetDefaultOrientation(fw::PrinterOrientation value) { defaultOrientation_ = value; }
    // Which parts of the window show (hides the base dialog's options, which keep their own meaning).
    TZivRvPOptions Options() const { return rvOptions_; }
    void SetOptions(TZivRvPOptions value) { rvOptions_ = value; }
    TZivCustomReportView* ReportView() const { return reportView_; }
    void SetReportView(TZivCustomReportView* value);
    // Presets the "Print only selected items" check box.
    bool PrintSelectedOnly = false;

    // Shows the print window modally; true unless it was left with Cancel.
    bool Execute() override;
    // The window while Execute runs (null otherwise), for the program's and the tests' eyes.
    TZivfrmRptVwPrintDlg* Form() const { return form_; }

protected:
    void Notification(fw::Component* component, fw::Operation operation) override;

private:
    fw::PrinterOrientation defaultOrientation_ = fw::PrinterOrientation::poPortrait;
    TZivRvPOptions rvOptions_ = kDefaultOptions;
    TZivCustomReportView* reportView_ = nullptr;
    TZivfrmRptVwPrintDlg* form_ = nullptr;
};

} // namespace kx::widgets
