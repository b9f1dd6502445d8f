/*
 * Runs a dialog's modal loop, with an optional answer queued to run inside it.
 */
#include "framework/qt/AnsweredDialog.h"

#include <QPointer>
#include <QTimer>

namespace kx::fw::qt {

int ExecAnswered(QDialog& dialog, const std::function<void()>& answer, std::exception_ptr& answerFailure) {
    QPointer<QDialog> window = &dialog;
    if (answer) {
        QTimer::singleShot(0, &dialog, [&window, &answer, &answerFailure] {
            try {
                answer();
            } catch (...) {
                answerFailure = std::current_exception();
            }
            // The answer may have closed or even freed the dialog, so it is rejected only while it
            // exists and shows.
            if (window && window->isVisible()) {
                window->reject();
            }
        });
    }
    return dialog.exec();
}

} // namespace kx::fw::qt
