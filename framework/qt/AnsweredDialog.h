#pragma once

// Framework-internal: runs a Qt dialog modally, letting a test answer it from inside its modal loop.
#include <QDialog>
#include <exception>
#include <functional>

namespace kx::fw::qt {

// Shows `dialog` modally and returns what exec() returns. When `answer` is set it runs once the modal loop has
// begun and the dialog shows; whatever it leaves open is cancelled, so a test never hangs on the dialog. An
// exception thrown by `answer` is kept in `answerFailure` for the caller to rethrow once the dialog is gone. The
// dialog may be freed while it waits (its parent went away): the caller guards it with a QPointer.
int ExecAnswered(QDialog& dialog, const std::function<void()>& answer, std::exception_ptr& answerFailure);

} // namespace kx::fw::qt
