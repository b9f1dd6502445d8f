/*
 * Lets the user choose a printer and an orientation in a modal dialog and applies them to the
 * program's printer when accepted. SetupWindow fills its widgets from GetPrinter as it is built;
 * Execute runs it, copies the answers out, deletes it and only then calls the printer's setters.
 * An installed handler can answer in the user's place through a Session that works the same
 * widgets.
 */
#include "framework/PrinterSetupDialog.h"

#include "framework/Form.h"
#include "framework/Printer.h"
#include "framework/StringList.h"
#include "framework/Windows.h"
#include "framework/qt/AnsweredDialog.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <iostream>
#include <utility>

namespace kx::fw {

namespace {

PrinterSetupHandler& printerSetupHandler() {
    static PrinterSetupHandler handler;
    return handler;
}

// The dialog: the program's printers in a list (the chosen one selected), portrait or landscape, OK and
// Cancel. The system's own print dialogs list only the print service's queues; this one offers exactly the
// printers the program prints to, the PDF file included.
class SetupWindow final : public QDialog {
public:
    explicit SetupWindow(QWidget* parent) : QDialog(parent) {
        setWindowTitle(QStringLiteral("Print Setup"));
        setObjectName(QStringLiteral("printerSetupDialog"));

        auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
        printers = new QComboBox(printerBox);
        printers->setObjectName(QStringLiteral("printers"));
        printers->setMinimumContentsLength(32);
        auto* printerForm = new QFormLayout(printerBox);
        printerForm->addRow(QStringLiteral("&Name:"), printers);

        auto* orientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
        portrait = new QRadioButton(QStringLiteral("P&ortrait"), orientationBox);
        portrait->setObjectName(QStringLiteral("portrait"));
        landscape = new QRadioButton(QStringLiteral("&Landscape"), orientationBox);
        landscape->setObjectName(QStringLiteral("landscape"));
        auto* orientationRow = new QHBoxLayout(orientationBox);
        orientationRow->addWidget(portrait);
        orientationRow->addWidget(landscape);
        orientationRow->addStretch();

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* layout = new QVBoxLayout(this);
        layout->addWidget(printerBox);
        layout->addWidget(orientationBox);
        layout->addWidget(buttons);

        Printer& printer = GetPrinter();
        const StringList& names = printer.Printers();
        for (int i = 0; i < names.Count(); ++i) {
            // Items go in list order, so an index in the combo box is also a printer index and
            // Execute can pass it on unchanged.
            printers->addItem(qt::ToQString(names.Strings(i)));
        }
        // With an empty list this is -1, which leaves the box without a selection.
        printers->setCurrentIndex(printer.PrinterIndex());
        (printer.Orientation() == PrinterOrientation::poLandscape ? landscape : portrait)->setChecked(true);
    }

    // The widgets belong to their Qt parents and go with the window, so these pointers are good
    // only while it lives.
    QComboBox* printers;
    QRadioButton* portrait;
    QRadioButton* landscape;
};

class Session final : public PrinterSetupSession {
public:
    explicit Session(SetupWindow& window) : window_(window) {}

    int PrinterCount() const override { return window_.printers->count(); }
    void ChoosePrinter(int index) override {
        // An index outside the list is ignored; -1 would otherwise clear the selection.
        if (index >= 0 && index < window_.printers->count()) {
            window_.printers->setCurrentIndex(index);
        }
    }
    // The two buttons share a parent, so clicking one unchecks the other.
    void ChooseLandscape(bool landscape) override { (landscape ? window_.landscape : window_.portrait)->click(); }
    void Accept() override {
        // Accepting or rejecting hides the window, so a second answer has no effect.
        if (window_.isVisible()) {
            window_.accept();
        }
    }
    void Cancel() override {
        if (window_.isVisible()) {
            window_.reject();
        }
    }

private:
    SetupWindow& window_;
};

// The window the dialog belongs to: the owner's form, else the active window.
QWidget* parentWindow(Component* owner) {
    // An owner that is null or no Form gives null here, as does a form without a window in the
    // next step; both fall back to the active window. Without a peer the dialog has no parent.
    auto* form = dynamic_cast<Form*>(owner);
    const WindowHandle handle = form && form->HandleAllocated() ? form->Handle() : GetActiveWindow();
    QWidget* peer = handle != 0 ? qt::PeerOf(handle) : nullptr;
    return peer ? peer->window() : nullptr;
}

} // namespace

PrinterSetupDialog::PrinterSetupDialog(Component* owner) : Component(owner) {}
PrinterSetupDialog::~PrinterSetupDialog() = default;

bool PrinterSetupDialog::Execute() {
    qt::EnsureApplication();
    // A copy runs, so a handler that installs another one does not replace itself in the middle of
    // its call.
    const PrinterSetupHandler handler = printerSetupHandler();
    if (!handler && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody could answer a dialog no one sees: it counts as cancelled.
        std::cerr << "[printer setup] cancelled (no screen)\n";
        return false;
    }
    // On the heap under its parent window: should that window be freed meanwhile, the guard notices.
    QPointer<SetupWindow> window = new SetupWindow(parentWindow(Owner()));
    window->setWindowModality(Qt::ApplicationModal);
    std::exception_ptr handlerFailure;
    std::function<void()> answer;
    if (handler) {
        // Captures locals of Execute by reference, so it must not be kept beyond this call.
        // Without a handler it stays empty.
        answer = [&window, &handler] {
            Session session(*window);
            handler(session);
        };
    }
    const int result = qt::ExecAnswered(*window, answer, handlerFailure);
    bool accepted = false;
    int chosen = -1;
    bool landscape = false;
    // When the window was freed with its parent, accepted stays false and the call ends as a
    // cancel.
    if (window) {
        accepted = result == QDialog::Accepted;
        chosen = window->printers->currentIndex();
        landscape = window->landscape->isChecked();
        delete window.data();
    }
    // Rethrown only after the window is deleted, so that a failing handler leaves no dialog
    // behind.
    if (handlerFailure) {
        std::rethrow_exception(handlerFailure);
    }
    if (!accepted) {
        return false;
    }
    // Applied once the dialog is gone: a printer that refuses (a job running) says so to the caller.
    Printer& printer = GetPrinter();
    // Skipped when nothing was selected, because SetPrinterIndex takes -1 as a request for the
    // default printer.
    if (chosen >= 0) {
        printer.SetPrinterIndex(chosen);
    }
    printer.SetOrientation(landscape ? PrinterOrientation::poLandscape : PrinterOrientation::poPortrait);
    return true;
}

PrinterSetupHandler SetPrinterSetupHandlerForTests(PrinterSetupHandler handler) {
    // Returns the former handler, so that a test can put it back.
    return std::exchange(printerSetupHandler(), std::move(handler));
}

} // namespace kx::fw
