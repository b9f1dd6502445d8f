#include "framework/FileDialog.h"

#include "framework/Application.h"
#include "framework/WinControl.h"
#include "framework/Windows.h"
#include "framework/qt/AnsweredDialog.h"
#include "framework/qt/Peer.h"
#include "framework/qt/QtApplication.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QStandardPaths>
#include <QTreeView>
#include <algorithm>
#include <exception>
#include <functional>
#include <iostream>
#include <utility>

namespace kx::fw {

namespace {

// The dialog's first size.
constexpr int kDialogWidth = 820;
constexpr int kDialogHeight = 480;

FileDialogHandler& fileDialogHandler() {
    static FileDialogHandler handler;
    return handler;
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text) {
    return text.toUtf8().toStdString();
}

// The patterns of one filter as the toolkit takes them: separated by spaces. "*.*" means every file here,
// as it does where the filter texts come from (the toolkit would take it for names that hold a dot).
QString qtPatterns(const std::string& pattern) {
    QStringList patterns;
    for (const QString& part : qt::ToQString(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        patterns.append(trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    if (patterns.isEmpty()) {
        patterns.append(QStringLiteral("*"));
    }
    return patterns.join(QLatin1Char(' '));
}

// The toolkit reads a filter's patterns from the last parentheses of its text. Each filter gets its own
// patterns appended in parentheses, and the dialog is told to hide that last part, so the list shows the
// description exactly as the program gives it ("CSV (Comma delimited)" stays readable and "All files (*.*)"
// still lists every file).
QStringList qtNameFilters(const std::vector<FileFilter>& filters) {
    QStringList names;
    for (const FileFilter& filter : filters) {
        names.append(qt::ToQString(filter.description) + QStringLiteral(" (") + qtPatterns(filter.pattern) +
                     QLatin1Char(')'));
    }
    return names;
}

// The extension a filter's pattern names (without the dot: "*.csv" gives "csv"; of several patterns the
// first); empty when that is no plain extension ("*.*", "*", "*.kx?").
QString plainExtension(const std::string& pattern) {
    const QString first = qt::ToQString(pattern).section(QLatin1Char(';'), 0, 0).trimmed();
    if (!first.startsWith(QLatin1String("*.")) || first.size() < 3) {
        return {};
    }
    const QString extension = first.mid(2);
    for (const QChar c : extension) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('/') || c.isSpace()) {
            return {};
        }
    }
    return extension;
}

class QtFileDialog final : public QFileDialog {
public:
    QtFileDialog(FileDialog& owner, QWidget* parent) : QFileDialog(parent), owner_(owner) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        // The overwrite question is the program's own (see accept).
        setOption(QFileDialog::DontConfirmOverwrite, true);
        setOption(QFileDialog::HideNameFilterDetails, true);
        const bool save = owner.Kind() == FileDialogKind::fdSave;
        setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        setFileMode(!save && (owner.Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (!owner.Title.empty()) {
            setWindowTitle(qt::ToQString(owner.Title));
        }
        nameFilters_ = qtNameFilters(owner.Filters);
        if (!nameFilters_.isEmpty()) {
            setNameFilters(nameFilters_);
            const int index =
                owner.FilterIndex >= 1 && owner.FilterIndex <= nameFilters_.size() ? owner.FilterIndex : 1;
            selectNameFilter(nameFilters_.at(index - 1));
        }
        ApplyDefaultSuffix();
        if (!owner.FileName.empty()) {
            const QFileInfo start(fromUtf8(owner.FileName));
            const std::string::size_type slash = owner.FileName.rfind('/');
            if (slash != std::string::npos) {
                setDirectory(start.absolutePath());
            }
            selectFile(start.fileName());
        }
        connect(this, &QFileDialog::filterSelected, this, [this](const QString& filter) { TypeChanged(filter); });
        // The toolkit's own completion selects in the file list whatever the typed text names, a file in
        // another folder too, and the list then writes that file's bare name over the typed path: the path
        // was lost and the file of that name in the shown folder was taken instead. The dialog's own
        // completion below only ever selects a file of the shown folder, so the typed text stays as typed.
        if (QLineEdit* field = NameField()) {
            disconnect(field, SIGNAL(textChanged(QString)), this, SLOT(_q_autoCompleteFileName(QString)));
            connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { SelectTypedFile(text); });
        }
        // Room for the files' names and details: the columns widen to what a folder's files show once it is
        // read (the user may narrow them again).
        resize(kDialogWidth, kDialogHeight);
        if (auto* model = findChild<QFileSystemModel*>()) {
            connect(model, &QFileSystemModel::directoryLoaded, this, [this] { FitColumns(); });
        }
    }

    QLineEdit* NameField() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }
    QComboBox* TypeList() const { return findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); }

    // The 1-based index of the chosen type (1 when there are no types).
    int ChosenIndex() const {
        if (const QComboBox* types = TypeList(); types && types->currentIndex() >= 0) {
            return types->currentIndex() + 1;
        }
        const int at = static_cast<int>(nameFilters_.indexOf(selectedNameFilter()));
        return at >= 0 ? at + 1 : 1;
    }

    // A name typed without an extension takes the chosen type's, so that a file saved as "CSV" is named
    // ".csv"; DefaultExt only where the type names no plain extension ("All files"). Without a DefaultExt
    // nothing is added.
    void ApplyDefaultSuffix() {
        if (owner_.DefaultExt.empty()) {
            return;
        }
        const int index = ChosenIndex();
        QString extension;
        if (index >= 1 && index <= static_cast<int>(owner_.Filters.size())) {
            extension = plainExtension(owner_.Filters[static_cast<size_t>(index) - 1].pattern);
        }
        setDefaultSuffix(extension.isEmpty() ? fromUtf8(owner_.DefaultExt) : extension);
    }

    // The full path of the file the dialog names now (a relative name is taken in the shown folder); empty
    // when it names none.
    QString ChosenPath() const {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) {
            return {};
        }
        return QDir::cleanPath(directory().absoluteFilePath(files.first()));
    }

    void accept() override {
        const QString chosen = ChosenPath();
        if (chosen.isEmpty()) {
            return;
        }
        const QFileInfo info(chosen);
        // A folder typed in the name field opens that folder; the toolkit does that.
        if (!info.isDir()) {
            const bool save = owner_.Kind() == FileDialogKind::fdSave;
            if (!save && (owner_.Options & ofFileMustExist) && !info.exists()) {
                Warn(toUtf8(info.filePath()) + "\nFile not found.\nPlease verify the correct file name was given.",
                     MB_OK | MB_ICONWARNING);
                return;
            }
            if (save && (owner_.Options & ofPathMustExist) && !QFileInfo(info.absolutePath()).isDir()) {
                Warn(toUtf8(info.absolutePath()) +
                         "\nThe folder does not exist.\nPlease verify the correct path was given.",
                     MB_OK | MB_ICONWARNING);
                return;
            }
            if (save && (owner_.Options & ofOverwritePrompt) && info.exists() &&
                Warn(toUtf8(info.filePath()) + " already exists.\nDo you want to replace it?",
                     MB_YESNO | MB_ICONWARNING) != IDYES) {
                return;
            }
        }
        QFileDialog::accept();
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        FitColumns();
    }

private:
    // Widens each column of the detailed file list that is too narrow for its caption or its cells.
    void FitColumns() {
        auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (details == nullptr || details->model() == nullptr) {
            return;
        }
        QHeaderView& header = *details->header();
        const QAbstractItemView& cells = *details;
        for (int column = 0; column < header.count(); ++column) {
            const int wanted = std::max(cells.sizeHintForColumn(column), header.sectionSizeHint(column));
            if (!header.isSectionHidden(column) && header.sectionSize(column) < wanted) {
                header.resizeSection(column, wanted);
            }
        }
    }

    // A bare name typed in the name field selects that file in the list when the shown folder holds it (and
    // a name of no file there clears the selection); a name with a folder part selects nothing, so that the
    // list never writes another name over it.
    void SelectTypedFile(const QString& text) {
        auto* list = findChild<QListView*>(QStringLiteral("listView"));
        QItemSelectionModel* selection = list ? list->selectionModel() : nullptr;
        auto* files = list ? qobject_cast<QFileSystemModel*>(list->model()) : nullptr;
        if (!selection || !files) {
            return;
        }
        QModelIndex row;
        if (!text.isEmpty() && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('"'))) {
            row = files->index(directory().absoluteFilePath(text));
            if (row.parent() != list->rootIndex() || files->isDir(row)) {
                row = {};
            }
        }
        if (!row.isValid()) {
            if (selection->hasSelection()) {
                selection->clearSelection();
            }
            return;
        }
        if (!selection->isRowSelected(row.row(), row.parent())) {
            selection->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }

    // The box is the program's own, so that a test answers it like any other; its texts are file names
    // (UTF-8) turned into the program's text.
    int Warn(const std::string& utf8Text, uint32_t flags) {
        QString caption = windowTitle();
        if (caption.isEmpty()) {
            caption = owner_.Kind() == FileDialogKind::fdSave ? QStringLiteral("Save As") : QStringLiteral("Open");
        }
        return MessageBox(qt::FromQString(QString::fromStdString(utf8Text)), qt::FromQString(caption), flags);
    }

    void TypeChanged(const QString&) {
        if (changingType_) {
            return;
        }
        owner_.FilterIndex = ChosenIndex();
        ApplyDefaultSuffix();
        QLineEdit* field = NameField();
        owner_.FileName = field ? toUtf8(field->text()) : std::string();
        if (!owner_.OnTypeChange) {
            return;
        }
        changingType_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{changingType_};
        owner_.OnTypeChange(owner_);
        if (field) {
            field->setText(fromUtf8(owner_.FileName));
        }
    }

    FileDialog& owner_;
    QStringList nameFilters_;
    bool changingType_ = false;
};

class Session final : public FileDialogSession {
public:
    Session(FileDialog& dialog, QtFileDialog& window) : dialog_(dialog), window_(window) {}

    const FileDialog& Dialog() const override { return dialog_; }

    std::string TypedName() const override {
        const QLineEdit* field = window_.NameField();
        return field ? toUtf8(field->text()) : std::string();
    }

    void TypeName(const std::string& name) override {
        if (QLineEdit* field = window_.NameField()) {
            field->setText(fromUtf8(name));
        }
    }

    void ChooseFilter(int index) override {
        QComboBox* types = window_.TypeList();
        if (!types || index < 1 || index > types->count()) {
            return;
        }
        // As a choice in the list: the list's current entry changes and the list announces the activation,
        // which the dialog and the type-change handling hear.
        types->setCurrentIndex(index - 1);
        emit types->activated(index - 1);
        emit types->textActivated(types->itemText(index - 1));
    }

    bool Accept() override {
        if (!window_.isVisible()) {
            return false;
        }
        window_.accept();
        return !window_.isVisible() && window_.result() == QDialog::Accepted;
    }

    void Cancel() override {
        if (window_.isVisible()) {
            window_.reject();
        }
    }

private:
    FileDialog& dialog_;
    QtFileDialog& window_;
};

// The window the dialog belongs to: the owner's form, else the active window.
QWidget* parentWindow(WinControl* owner) {
    const WindowHandle handle = owner && owner->HandleAllocated() ? owner->Handle() : GetActiveWindow();
    QWidget* peer = handle != 0 ? qt::PeerOf(handle) : nullptr;
    return peer ? peer->window() : nullptr;
}

} // namespace

std::string UserDocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) {
        return toUtf8(QDir::cleanPath(documents));
    }
    const QString home = QDir::homePath();
    return QFileInfo(home).isDir() ? toUtf8(QDir::cleanPath(home)) : std::string();
}

std::vector<FileFilter> ParseFilterText(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        if (bar == std::string::npos)
            bar = text.size();
        parts.push_back(text.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<FileFilter> filters;
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        filters.push_back({parts[i], parts[i + 1]});
    return filters;
}

bool FileDialog::Execute(WinControl* owner) {
    qt::EnsureApplication();
    const FileDialogHandler handler = fileDialogHandler();
    if (!handler && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        // Nobody could answer a dialog no one sees: it counts as cancelled.
        std::cerr << "[file dialog] " << Title << ": cancelled (no screen)\n";
        return false;
    }

    // The dialog lives on the heap under its parent window: should that window be freed while the dialog
    // waits, the dialog goes with it and the guard below notices.
    QPointer<QtFileDialog> window = new QtFileDialog(*this, parentWindow(owner));
    window->setWindowModality(Qt::ApplicationModal);
    // A type change rewrites both while the dialog shows; Cancel gives them back as they were.
    const std::string startName = FileName;
    const int startIndex = FilterIndex;
    std::exception_ptr handlerFailure;
    std::function<void()> answer;
    if (handler) {
        answer = [this, &window, &handler] {
            Session session(*this, *window);
            handler(session);
        };
    }
    const int result = qt::ExecAnswered(*window, answer, handlerFailure);
    bool accepted = false;
    if (window) {
        accepted = result == QDialog::Accepted;
        if (accepted) {
            if (const QString chosen = window->ChosenPath(); !chosen.isEmpty()) {
                FileName = toUtf8(chosen);
            }
            FilterIndex = window->ChosenIndex();
        }
        delete window.data();
    }
    if (!accepted) {
        FileName = startName;
        FilterIndex = startIndex;
    }
    if (handlerFailure) {
        std::rethrow_exception(handlerFailure);
    }
    return accepted;
}

FileDialogHandler SetFileDialogHandlerForTests(FileDialogHandler handler) {
    return std::exchange(fileDialogHandler(), std::move(handler));
}

} // namespace kx::fw
