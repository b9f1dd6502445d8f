#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The open and save file dialogs (the toolkit's own dialog, never the desktop's, so that it behaves the same
// everywhere, offscreen included). The dialog offers the filters as its file types and starts on
// FilterIndex; a path typed in the name field (absolute, or relative to the folder shown) is kept as typed;
// OK fills FileName with the full path chosen and FilterIndex with the type chosen then, Cancel
// leaves both as they were. FileName and DefaultExt are UTF-8 (file names as the system has them); Title and
// the filters are the program's text. Without a screen (the offscreen platform) and without a test handler
// the dialog counts as cancelled at once, since nobody could answer it.
namespace kx::fw {

class WinControl;

struct FileFilter {
    std::string description; // "Data files (*.kxd)"
    std::string pattern;     // "*.kxd", or several joined by ";"
};

// The user's documents folder as the desktop names it (XDG), when it exists; else the home folder; empty
// when neither is known. UTF-8, without a trailing slash.
std::string UserDocumentsFolder();

// Pairs of a "|"-separated filter text ("Data files (*.kxd)|*.kxd|All files (*.*)|*.*"); a last description
// without its pattern is left out.
std::vector<FileFilter> ParseFilterText(const std::string& text);

enum FileDialogOption : uint32_t {
    ofFileMustExist = 1u << 0,   // open: only an existing file is taken
    ofPathMustExist = 1u << 1,   // save: only a name in an existing folder is taken
    ofOverwritePrompt = 1u << 2, // save: an existing file is taken only after a Yes to the overwrite question
    ofHideReadOnly = 1u << 3,
};

enum class FileDialogKind : uint8_t { fdOpen, fdSave };

class FileDialog {
public:
    explicit FileDialog(FileDialogKind kind) : kind_(kind) {}

    FileDialogKind Kind() const { return kind_; }
    std::vector<FileFilter> Filters;
    // 1-based; out of range counts as 1.
    int FilterIndex = 1;
    // The name the dialog starts with (a folder part chooses the folder it shows) and, after OK, the chosen
    // file's full path.
    std::string FileName;
    // Without the dot ("kxd"). When set, a name typed without an extension takes the chosen type's extension
    // ("*.csv" gives ".csv"), or this one where the type names no plain extension ("*.*"); when empty,
    // nothing is added.
    std::string DefaultExt;
    std::string Title;
    uint32_t Options = 0;

    // Runs when the user picks another file type, with FilterIndex already the new type's and FileName the
    // name typed in the dialog's name field at that moment, as typed (a folder part included); the handler
    // may change FileName, which then goes back into the field.
    std::function<void(FileDialog& dialog)> OnTypeChange;

    // Shows the dialog modally over the owner's window (null: over the active window). True on OK.
    bool Execute(WinControl* owner);

private:
    FileDialogKind kind_;
};

// For tests: the dialog a user sees, as far as a test answers it. While a handler is set, Execute shows the
// dialog and calls the handler once inside its modal loop, with the dialog showing. The handler answers
// through the session as a user would; a handler that returns without Accept or Cancel cancels.
class FileDialogSession {
public:
    virtual ~FileDialogSession() = default;
    virtual const FileDialog& Dialog() const = 0;
    // The text of the dialog's name field, and typing a new one in it.
    virtual std::string TypedName() const = 0;
    virtual void TypeName(const std::string& name) = 0;
    // Picks the file type at the 1-based index, as the user's choice in the type list does (OnTypeChange runs).
    virtual void ChooseFilter(int index) = 0;
    // OK as the user presses it: the options' checks (and the overwrite question) run; false when the dialog
    // stays open.
    virtual bool Accept() = 0;
    virtual void Cancel() = 0;
};
using FileDialogHandler = std::function<void(FileDialogSession& session)>;
// Returns the handler set before; an empty handler turns the hook off.
FileDialogHandler SetFileDialogHandlerForTests(FileDialogHandler handler);

} // namespace kx::fw
