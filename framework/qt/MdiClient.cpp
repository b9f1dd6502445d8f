/*
 * Turns Qt's subwindow events and activation signal into calls on the forms. The move, resize and
 * state handlers let Qt act first, then share one report that falls silent once the form has
 * detached. Event scopes postpone the freeing of widgets retired while a form's handler runs.
 */
#include "framework/qt/MdiClient.h"

#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/qt/BitmapAccess.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QBrush>
#include <QEvent>
#include <QPixmap>

namespace kx::fw::qt {

QIcon CaptionIconOf(const Form& child, const Form* parent) {
    // The parent may be null and is then skipped.
    for (const Form* form : {&child, parent}) {
        if (form && !form->Icon().Empty()) {
            return QIcon(QPixmap::fromImage(BitmapAccess::Image(form->Icon())));
        }
    }
    QPixmap empty(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    // A new pixmap's pixels are uninitialised; unfilled, the icon could show garbage.
    empty.fill(Qt::transparent);
    return QIcon(empty);
}

MdiSubWindow::MdiSubWindow(Form& form, QWidget* parent) : QMdiSubWindow(parent), form_(&form) {}

bool MdiSubWindow::event(QEvent* event) {
    // A handler run from here (the close box, a state change) may free the form whose window this holds.
    PeerEventScope scope;
    return QMdiSubWindow::event(event);
}

void MdiSubWindow::moveEvent(QMoveEvent* event) {
    QMdiSubWindow::moveEvent(event);
    ReportGeometry();
}

void MdiSubWindow::resizeEvent(QResizeEvent* event) {
    QMdiSubWindow::resizeEvent(event);
    ReportGeometry();
}

void MdiSubWindow::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    // Font, style and enabled changes arrive here too and are not reported.
    if (event->type() == QEvent::WindowStateChange) {
        ReportGeometry();
    }
}

void MdiSubWindow::ReportGeometry() {
    if (form_) {
        form_->MdiWindowGeometryChanged();
    }
}

MdiClient::MdiClient(Form& form, QWidget* parent) : QMdiArea(parent), form_(&form) {
    setFrameShape(QFrame::NoFrame);
    setActivationOrder(QMdiArea::ActivationHistoryOrder);
    setBackground(QBrush(QColor::fromRgb(ToQRgb(ColorToRGB(clAppWorkSpace)))));
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        // Qt passes null when no subwindow is active any more; the cast then yields null and
        // nothing is reported.
        auto* sub = dynamic_cast<MdiSubWindow*>(window);
        if (form_ && sub && sub->ChildForm()) {
            // Activation from code can arrive outside any event, with the depth still zero.
            PeerEventScope scope;
            form_->MdiChildActivated(sub->ChildForm());
        }
    });
}

} // namespace kx::fw::qt
