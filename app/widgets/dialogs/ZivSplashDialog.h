#pragma once

#include "app/widgets/dialogs/ZivBaseDialog.h"
#include "framework/Form.h"
#include "framework/Image.h"
#include "framework/Timer.h"

// A borderless picture window shown for a while as a program starts. Placed on a form, an active splash
// shows while the form is being created, before the form's own OnCreate code runs.
namespace kx::widgets {

class TZivSplashDialog;

// The splash window: a popup with a thin border, never activated and never taking the focus, holding one
// picture filling its client area and a timer.
class TZivfrmSplashDlg : public fw::Form {
public:
    TZivfrmSplashDlg(fw::Component* owner, TZivSplashDialog* dialog);
    ~TZivfrmSplashDlg() override;

    fw::Image* Image() const { return image_; }
    fw::Timer* GetTimer() const { return timer_; }
    TZivSplashDialog* Dialog() const { return dialog_; }
    void TimerTimer(fw::Object* sender);

protected:
    void CreateParams(fw::CreateParamsRec& params) override;

private:
    fw::Image* image_ = nullptr;
    fw::Timer* timer_ = nullptr;
    TZivSplashDialog* dialog_;
};

class TZivSplashDialog : public TZivBaseDialog {
public:
    explicit TZivSplashDialog(fw::Component* owner);
    ~TZivSplashDialog() override;

    bool Active() const { return active_; }
    void SetActive(bool active) { active_ = active; }
    // Milliseconds the splash stays up (0: until Close).
    int32_t Delay() const { return delay_; }
    void SetDelay(int32_t delay) { delay_ = delay; }
    fw::Picture& PictureHiRes() { return pictureHiRes_; }
    void SetHiResPicture(const fw::Picture& picture) { pictureHiRes_.Assign(picture); }
    fw::Picture& PictureLoRes() { return pictureLoRes_; }
    void SetLoResPicture(const fw::Picture& picture) { pictureLoRes_.Assign(picture); }
    bool StayOnTop() const { return stayOnTop_; }
    void SetStayOnTop(bool stayOnTop) { stayOnTop_ = stayOnTop; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    bool Execute() override;
    void Show();
    // Closes the window about 1 ms later, from its timer.
    void Close();

    // The window while one is up (null otherwise).
    TZivfrmSplashDlg* SplashForm() const { return splashForm_; }

    fw::NotifyEvent OnClick;
    fw::NotifyEvent OnClose;
    fw::NotifyEvent OnDblClick;

private:
    void DoOnClick(fw::Object* sender);
    void DoOnDblClick(fw::Object* sender);
    void DoOnCreate(fw::Object* sender);

    bool active_ = true;
    int32_t delay_ = 0;
    fw::Picture pictureHiRes_;
    fw::Picture pictureLoRes_;
    bool stayOnTop_ = true;
    bool visible_ = false;
    TZivfrmSplashDlg* splashForm_ = nullptr;
    fw::NotifyEvent savedOnCreate_;
    bool hooked_ = false;
};

} // namespace kx::widgets
