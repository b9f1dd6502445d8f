#pragma once

// Framework-internal: the Qt side of MDI forms. An MDI parent form holds an MdiClient (the client area in
// which the children live); each child form's window sits inside an MdiSubWindow, which gives it a caption
// bar and system buttons. Both report back to the forms: which child became active, and where a child's
// window went when the user or the area moved, sized, minimised or maximised it.
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace kx::fw {
class Form;
}

namespace kx::fw::qt {

class MdiSubWindow : public QMdiSubWindow {
public:
    MdiSubWindow(Form& form, QWidget* parent);

    Form* ChildForm() const { return form_; }
    // The form is letting the window go: no further reports.
    void Detach() { form_ = nullptr; }

protected:
    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReportGeometry();

    Form* form_;
};

// The icon a child shows at the left of its caption: its own, else its parent's, else an empty place (never
// the toolkit's own logo, which Qt shows for a window without an icon).
QIcon CaptionIconOf(const Form& child, const Form* parent);

class MdiClient : public QMdiArea {
public:
    MdiClient(Form& form, QWidget* parent);

    // The form is letting the area go: no further reports.
    void Detach() { form_ = nullptr; }

private:
    Form* form_;
};

} // namespace kx::fw::qt
