#include "app/widgets/dialogs/ZivSplashDialog.h"

#include "framework/Messages.h"
#include "framework/Screen.h"

namespace kx::widgets {

namespace {

constexpr int kSplashClientWidth = 210;
constexpr int kSplashClientHeight = 173;

// Gives the form a client area of the given size, keeping its top-left corner.
void SetClientSize(fw::Form& form, int width, int height) {
    const int border = form.BorderThickness();
    form.SetBounds(form.Left(), form.Top(), width + 2 * border, height + 2 * border);
}

} // namespace

TZivfrmSplashDlg::TZivfrmSplashDlg(fw::Component* owner, TZivSplashDialog* dialog) : fw::Form(owner), dialog_(dialog) {
    SetBorderStyle(fw::FormBorderStyle::bsNone);
    SetColor(fw::clBtnFace);
    image_ = fw::Create<fw::Image>(this);
    image_->SetParent(this);
    image_->SetAlign(fw::Align::alClient);
    // With a custom position the window keeps its own size and the picture fills it.
    image_->SetStretch(true);
    timer_ = fw::Create<fw::Timer>(this);
    timer_->SetEnabled(false);
    timer_->OnTimer = [this](fw::Object* sender) { TimerTimer(sender); };
    SetClientSize(*this, kSplashClientWidth, kSplashClientHeight);
}

TZivfrmSplashDlg::~TZivfrmSplashDlg() = default;

void TZivfrmSplashDlg::TimerTimer(fw::Object*) {
    timer_->SetEnabled(false);
    // Close may free this window: nothing of it is touched afterwards.
    dialog_->Close();
}

void TZivfrmSplashDlg::CreateParams(fw::CreateParamsRec& params) {
    fw::Form::CreateParams(params);
    // A plain popup with a thin border whatever the form would choose. The window stays enabled, so that its
    // picture takes clicks, and is shown without taking the activation or the focus from the program.
    params.Style = fw::WS_POPUP | fw::WS_BORDER;
    params.ExStyle |= fw::WS_EX_NOACTIVATE;
}

TZivSplashDialog::TZivSplashDialog(fw::Component* owner) : TZivBaseDialog(owner) {
    if (!Designing()) {
        if (auto* form = dynamic_cast<fw::Form*>(owner)) {
            savedOnCreate_ = form->OnCreate;
            form->OnCreate = [this](fw::Object* sender) { DoOnCreate(sender); };
            hooked_ = true;
        }
    }
    active_ = true;
    SetOptions(0);
    stayOnTop_ = true;
}

TZivSplashDialog::~TZivSplashDialog() {
    // A dialog freed before its form was created gives the form its own handler back (not while the form
    // itself is being freed: its members may be gone).
    if (hooked_) {
        auto* form = dynamic_cast<fw::Form*>(Owner());
        if (form && !form->Destroying()) {
            form->OnCreate = savedOnCreate_;
        }
    }
    // There is no application object to take the window over: a window still up goes with the dialog.
    delete splashForm_;
    splashForm_ = nullptr;
}

void TZivSplashDialog::SetVisible(bool visible) {
    if (visible) {
        Show();
    } else {
        Close();
    }
}

bool TZivSplashDialog::Execute() {
    Show();
    return true;
}

void TZivSplashDialog::Show() {
    if (!splashForm_) {
        splashForm_ = fw::Create<TZivfrmSplashDlg>(nullptr, this);
        splashForm_->Image()->OnClick = [this](fw::Object* sender) { DoOnClick(sender); };
        splashForm_->Image()->OnDblClick = [this](fw::Object* sender) { DoOnDblClick(sender); };
    }
    TZivfrmSplashDlg& form = *splashForm_;
    fw::Image& image = *form.Image();

    // The low-resolution picture serves displays of fewer than 256 colours, when there is one.
    const bool lowRes = !pictureLoRes_.Empty() && fw::Screen::ColorDepth() < 8;
    image.SetPicture(lowRes ? pictureLoRes_ : pictureHiRes_);

    // Centred windows take the picture's size; divisions truncate toward zero.
    const int pictureWidth = image.GetPicture().Width();
    const int pictureHeight = image.GetPicture().Height();
    const int border = form.BorderThickness();
    switch (Placement().Position) {
    case TZivDialogPosition::mpCenter:
    case TZivDialogPosition::mpCenterTop: {
        const int divisor = Placement().Position == TZivDialogPosition::mpCenter ? 2 : 3;
        const int top = (fw::Screen::Height() - pictureHeight) / divisor;
        const int left = (fw::Screen::Width() - pictureWidth) / 2;
        form.SetBounds(left, top, pictureWidth + 2 * border, pictureHeight + 2 * border);
        break;
    }
    case TZivDialogPosition::mpCustom:
        form.SetBounds(Placement().Left, Placement().Top, kSplashClientWidth + 2 * border,
                       kSplashClientHeight + 2 * border);
        break;
    }

    form.SetStyle(stayOnTop_ ? fw::FormStyle::fsStayOnTop : fw::FormStyle::fsNormal);

    if (delay_ > 0) {
        form.GetTimer()->SetInterval(static_cast<uint32_t>(delay_));
        form.GetTimer()->SetEnabled(true);
    }

    form.Show();
    // Painted before returning: the program goes on with its start-up work while the splash is up.
    form.Repaint();
    visible_ = true;
}

void TZivSplashDialog::Close() {
    if (!splashForm_) {
        visible_ = false;
        return;
    }
    fw::Timer& timer = *splashForm_->GetTimer();
    // First stage: the window goes 1 ms later, from the timer, never from inside the caller's own code (a
    // click handler of the picture, for one). While that tick is pending the timer is enabled at 1 ms, and a
    // further Close only waits for it.
    if (timer.Interval() != 1) {
        timer.SetInterval(1);
        timer.SetEnabled(true);
        return;
    }
    if (timer.Enabled()) {
        return;
    }
    // Second stage, from the tick (TimerTimer disabled the timer).
    TZivfrmSplashDlg* form = splashForm_;
    splashForm_ = nullptr;
    form->Hide();
    delete form;
    // Marked first, so that an OnClose handler that shows the splash again leaves it marked visible.
    visible_ = false;
    if (OnClose) {
        OnClose(this);
    }
}

void TZivSplashDialog::DoOnClick(fw::Object*) {
    if (OnClick) {
        OnClick(this);
    }
}

void TZivSplashDialog::DoOnDblClick(fw::Object*) {
    if (OnDblClick) {
        OnDblClick(this);
    }
}

void TZivSplashDialog::DoOnCreate(fw::Object* sender) {
    if (active_) {
        Show();
    }
    if (savedOnCreate_) {
        // The form gets its own handler back before that handler runs: the form's create code may free this
        // dialog, which must then touch nothing of itself. The handler runs from a copy, because putting it
        // back replaces the one now running.
        const fw::NotifyEvent saved = savedOnCreate_;
        if (auto* form = dynamic_cast<fw::Form*>(Owner())) {
            form->OnCreate = saved;
        }
        hooked_ = false;
        saved(sender);
    }
}

} // namespace kx::widgets
