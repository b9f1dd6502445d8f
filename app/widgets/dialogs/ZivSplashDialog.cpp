#include "app/widgets/dialogs/ZivSplashDialog.h"

namespace kx::widgets {

TZivfrmSplashDlg::TZivfrmSplashDlg(fw::Component* owner, TZivSplashDialog* dialog) : fw::Form(owner), dialog_(dialog) {}
TZivfrmSplashDlg::~TZivfrmSplashDlg() = default;
void TZivfrmSplashDlg::TimerTimer(fw::Object*) {}
void TZivfrmSplashDlg::CreateParams(fw::CreateParamsRec& params) {
    fw::Form::CreateParams(params);
}

TZivSplashDialog::TZivSplashDialog(fw::Component* owner) : TZivBaseDialog(owner) {}
TZivSplashDialog::~TZivSplashDialog() = default;
void TZivSplashDialog::SetVisible(bool) {}
bool TZivSplashDialog::Execute() {
    Show();
    return true;
}
void TZivSplashDialog::Show() {}
void TZivSplashDialog::Close() {}
void TZivSplashDialog::DoOnClick(fw::Object*) {}
void TZivSplashDialog::DoOnDblClick(fw::Object*) {}
void TZivSplashDialog::DoOnCreate(fw::Object*) {}

} // namespace kx::widgets
