// The main window's menu: building it, and the commands of the File, Edit, Logger, Window and Help menus.

#include "app/AppGlobals.h"
#include "app/AppSettings.h"
#include "app/FileDialogs.h"
#include "app/OptionsCommand.h"
#include "app/dlgAbout.h"
#include "app/dlgWindowList.h"
#include "app/frmDatabase.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/Clipboard.h"
#include "framework/Format.h"
#include "framework/Menus.h"
#include "framework/Messages.h"
#include "framework/PrinterSetupDialog.h"
#include "framework/StatusBar.h"
#include "framework/Text.h"

#include <algorithm>
#include <filesystem>

namespace kx::app {

namespace {

// The Window menu lists at most this many document windows; more are reached through the window list.
constexpr int kMostListedWindows = 9;

// The status text shown once a database has gone onto the instrument.
constexpr uint32_t kDatabaseUploadedText = 1216;

// Letters are passed as upper-case characters, since those equal the Windows virtual key codes
// ('N' is the N key). That lets letters and codes such as VK_UP go through this one helper.
uint16_t Ctrl(uint16_t key) {
    return fw::MakeShortCut(key, fw::kShortCutCtrl);
}

// "%d %s", with any "&" of the text shown as itself rather than marking a mnemonic. Mnemonic: the numbers 1
// to 9 are the entry's key (Alt+F, 2 opens the second recent file).
std::string NumberedCaption(int number, const std::string& text, bool mnemonic = false) {
    // The mark goes in front of the number, and with mnemonic set 2 and "R&D.db" give "&2
    // R&&D.db". The number 10 gets no mark, because a mnemonic is a single character and "&10"
    // would claim the key 1 a second time.
    std::string caption = (mnemonic && number >= 1 && number <= 9 ? "&" : "") + std::to_string(number) + " ";
    for (const char c : text) {
        caption += c;
        if (c == '&') {
            caption += '&';
        }
    }
    return caption;
}

} // namespace

// Builds the tree in three passes: the items, then the command codes and captions that depend on
// them, then the click handlers. The item pointers are kept in members because the handlers of the
// top-level menus later enable, disable and locate entries through them. Two positions carry
// meaning: recent files are inserted in front of mitFileExit, and mitWindowClick removes whatever
// follows mitWindowArrangeAll.
void TfrmMain::BuildMainMenu() {
    mnuMain = fw::Create<fw::MainMenu>(this);
    mnuMain->SetName("mnuMain");

    // Makes one item under Parent; a caption of "-" makes a separator.
    auto item = [this](fw::MenuItem* parent, const char* name, const std::string& caption, uint16_t shortCut = 0) {
        // A null parent puts the item on the menu bar itself. The calls below are made in the
        // order in which the entries are to appear, and a shortCut of 0 stands for none.
        auto* made = fw::Create<fw::MenuItem>(this);
        made->SetName(name);
        made->SetCaption(caption);
        made->SetShortCut(shortCut);
        (parent != nullptr ? parent : &mnuMain->Items())->Add(made);
        return made;
    };

    mitFile = item(nullptr, "mitFile", "&File");
    mitFileNew = item(mitFile, "mitFileNew", "&New");
    mitFileOpen = item(mitFile, "mitFileOpen", "&Open...");
    mitFileSave = item(mitFile, "mitFileSave", "&Save");
    mitFileSaveAs = item(mitFile, "mitFileSaveAs", "Save &As...");
    mitFileSep1 = item(mitFile, "mitFileSep1", "-");
    mitFilePrint = item(mitFile, "mitFilePrint", "&Print...");
    mitFilePrintSetup = item(mitFile, "mitFilePrintSetup", "P&rint Setup...");
    mitFileSep2 = item(mitFile, "mitFileSep2", "-");
    mitFileExit = item(mitFile, "mitFileExit", "E&xit");

    mitEdit = item(nullptr, "mitEdit", "&Edit");
    mitEditUndo = item(mitEdit, "mitEditUndo", "Undo");
    // Undo has neither a command code nor a handler, so it is hidden and disabled here, and
    // mitEditClick passes over it when it asks the editor about the other entries.
    mitEditUndo->SetVisible(false);
    mitEditUndo->SetEnabled(false);
    mitEditNew = item(mitEdit, "mitEditNew", "&New ", Ctrl('N'));
    mitEditNewProduct = item(mitEdit, "mitEditNewProduct", "New &Product", Ctrl('P'));
    mitEditNewLocation = item(mitEdit, "mitEditNewLocation", "New Process/&Location", Ctrl('L'));
    mitCorrectiveAction = item(mitEdit, "mitCorrectiveAction", "New Co&rrective Action", Ctrl('R'));
    mitEditNewUser = item(mitEdit, "mitEditNewUser", "New &User", Ctrl('U'));
    item(mitEdit, "mitEditSep1", "-");
    mitEditDelete = item(mitEdit, "mitEditDelete", "&Delete");
    item(mitEdit, "mitEditSep2", "-");
    mitEditMoveUp = item(mitEdit, "mitEditMoveUp", "&Move Up", Ctrl(fw::VK_UP));
    mitEditMoveDown = item(mitEdit, "mitEditMoveDown", "Mo&ve Down", Ctrl(fw::VK_DOWN));
    item(mitEdit, "mitEditSep3", "-");
    mitEditCut = item(mitEdit, "mitEditCut", "Cu&t", Ctrl('X'));
    // Hidden, but it still has its shortcut, its code and a handler, so mitEditClick has to keep
    // its enabled state right as well.
    mitEditCut->SetVisible(false);
    mitEditCopy = item(mitEdit, "mitEditCopy", "&Copy", Ctrl('C'));
    mitEditPaste = item(mitEdit, "mitEditPaste", "&Paste", Ctrl('V'));
    mitEditPaste->SetVisible(false);
    item(mitEdit, "mitEditSep4", "-");
    mitEditSelectAll = item(mitEdit, "mitEditSelectAll", "Select &All", Ctrl('A'));
    mitEditInvertSelection = item(mitEdit, "mitEditInvertSelection", "&Invert Selection", Ctrl('I'));
    item(mitEdit, "mitEditSep5", "-");
    // Options must stay below the editor's commands: mitEditClick asks the editor about the
    // entries above it by their tags and leaves Options alone, so that it can be chosen whatever
    // window is active.
    mitEditOptions = item(mitEdit, "mitEditOptions", "&Options...");

    // The Edit items carry the command codes the database editor executes.
    const std::pair<fw::MenuItem*, uint16_t> codes[] = {
        {mitEditNew, kEditNew},
        {mitEditNewProduct, kEditNewProduct},
        {mitEditNewLocation, kEditNewLocation},
        {mitEditNewUser, kEditNewUser},
        {mitCorrectiveAction, kEditNewCorrectiveAction},
        {mitEditDelete, kEditDelete},
        {mitEditCut, kEditCut},
        {mitEditCopy, kEditCopy},
        {mitEditPaste, kEditPaste},
        {mitEditMoveUp, kEditMoveUp},
        {mitEditMoveDown, kEditMoveDown},
    };
    // mitEditClick reads these tags back to ask the editor whether a command is enabled, while the
    // click handlers send the same constants themselves. A code changed in one place must be
    // changed in the other, or an entry would be enabled for one command and run another.
    for (const auto& [menuItem, code] : codes) {
        menuItem->SetTag(code);
    }

    // The caption comes from the resources, with its first character as the mnemonic. The same
    // string is the title of the message box in RunDeviceWindowCommand.
    mitLogger = item(nullptr, "mitLogger", "&" + LoadResourceString(1901));
    mitGetReadings = item(mitLogger, "mitGetReadings", "&Get Readings");
    mitGetDatabase = item(mitLogger, "mitGetDatabase", "Get &Database");
    mitSetDatabase = item(mitLogger, "mitSetDatabase", "&Set Database");

    mitWindow = item(nullptr, "mitWindow", "&Window");
    mitWindowNew = item(mitWindow, "mitWindowNew", "&New Window");
    mitWindowNew->SetVisible(false);
    mitWindowClose = item(mitWindow, "mitWindowClose", "Cl&ose");
    mitWindowCloseAll = item(mitWindow, "mitWindowCloseAll", "Close A&ll");
    mitWindowCascade = item(mitWindow, "mitWindowCascade", "&Cascade");
    mitWindowTileHorizontally = item(mitWindow, "mitWindowTileHorizontally", "Tile &Horizontally");
    mitWindowTileVertically = item(mitWindow, "mitWindowTileVertically", "&Tile Vertically");
    mitWindowArrangeAll = item(mitWindow, "mitWindowArrangeAll", "&Arrange All");

    mitHelp = item(nullptr, "mitHelp", "&Help");
    const char* const helpItems[][2] = {
        {"mitHelpContents", "&Contents"}, {"mitHelpIndex", "&Index"},
        {"mitHelpCommands", "Co&mmands"}, {"mitHelpProcedures", "&Procedures"},
        {"mitHelpKeyboard", "&Keyboard"}, {"mitHelpSearch", "&Search for Help On"},
        {"mitHelpTutorial", "&Tutorial"}, {"mitHelpHowToUse", "&How to Use Help"},
    };
    // These entries are created hidden and get no handler. No pointer to them is kept, so showing
    // one later means finding it by name or giving it a member first.
    for (const auto& [name, caption] : helpItems) {
        item(mitHelp, name, caption)->SetVisible(false);
    }
    mitAbout = item(mitHelp, "mitAbout", "&About...");

    const auto handler = [this](void (TfrmMain::*method)(fw::Object*)) {
        // The inner function captures the form and the method pointer by value, so it stays valid
        // after this method has returned and the outer lambda is gone.
        return [this, method](fw::Object* sender) { (this->*method)(sender); };
    };
    // The handlers of File, Edit, Logger and Window do not run a command. They bring the entries
    // below them up to date when the menu is opened. Help has no such handler because its one
    // visible entry does not depend on the state of the program.
    mitFile->OnClick = handler(&TfrmMain::mitFileClick);
    mitFileNew->OnClick = handler(&TfrmMain::mitFileNewClick);
    mitFileOpen->OnClick = handler(&TfrmMain::mitFileOpenClick);
    mitFileSave->OnClick = handler(&TfrmMain::mitFileSaveClick);
    mitFileSaveAs->OnClick = handler(&TfrmMain::mitFileSaveAsClick);
    mitFilePrint->OnClick = handler(&TfrmMain::mitFilePrintClick);
    mitFilePrintSetup->OnClick = handler(&TfrmMain::mitFilePrintSetupClick);
    mitFileExit->OnClick = handler(&TfrmMain::mitFileExitClick);
    mitEdit->OnClick = handler(&TfrmMain::mitEditClick);
    mitEditNew->OnClick = handler(&TfrmMain::mitEditNewClick);
    mitEditNewProduct->OnClick = handler(&TfrmMain::mitEditNewProductClick);
    mitEditNewLocation->OnClick = handler(&TfrmMain::mitEditNewLocationClick);
    mitCorrectiveAction->OnClick = handler(&TfrmMain::mitCorrectiveActionClick);
    mitEditNewUser->OnClick = handler(&TfrmMain::mitEditNewUserClick);
    mitEditDelete->OnClick = handler(&TfrmMain::mitEditDeleteClick);
    mitEditMoveUp->OnClick = handler(&TfrmMain::mitEditMoveUpClick);
    mitEditMoveDown->OnClick = handler(&TfrmMain::mitEditMoveDownClick);
    // Cut has Copy's handler.
    mitEditCut->OnClick = handler(&TfrmMain::mitEditCopyClick);
    mitEditCopy->OnClick = handler(&TfrmMain::mitEditCopyClick);
    mitEditPaste->OnClick = handler(&TfrmMain::mitEditPasteClick);
    mitEditSelectAll->OnClick = handler(&TfrmMain::mitEditSelectAllClick);
    mitEditInvertSelection->OnClick = handler(&TfrmMain::mitEditInvertSelectionClick);
    mitEditOptions->OnClick = handler(&TfrmMain::mitDefaultSettingsClick);
    mitLogger->OnClick = handler(&TfrmMain::mitLoggerClick);
    mitGetReadings->OnClick = handler(&TfrmMain::mitGetReadingsClick);
    mitGetDatabase->OnClick = handler(&TfrmMain::mitGetDatabaseClick);
    mitSetDatabase->OnClick = handler(&TfrmMain::mitSetDatabaseClick);
    mitWindow->OnClick = handler(&TfrmMain::mitWindowClick);
    mitWindowClose->OnClick = handler(&TfrmMain::mitWindowCloseClick);
    mitWindowCloseAll->OnClick = handler(&TfrmMain::mitWindowCloseAllClick);
    mitWindowCascade->OnClick = handler(&TfrmMain::mitWindowCascadeClick);
    mitWindowTileHorizontally->OnClick = handler(&TfrmMain::mitWindowTileHorizontallyClick);
    mitWindowTileVertically->OnClick = handler(&TfrmMain::mitWindowTileVerticallyClick);
    mitWindowArrangeAll->OnClick = handler(&TfrmMain::mitWindowArrangeAllClick);
    mitAbout->OnClick = handler(&TfrmMain::mitAboutClick);

    // The menu is attached last, when its items, codes and handlers are all in place.
    SetMenu(mnuMain);
}

// --- File ---

void TfrmMain::mitFileClick(fw::Object*) {
    // The states set here are those of the moment the menu opens. The commands that save or open
    // files test busyCount_ again when they run, so the greyed entries are a display and not the
    // guard itself.
    ChildWindow* const active = ActiveChildWindow();
    const bool shown = active != nullptr && active->Visible();
    // A save is a library call: none starts inside a running device operation.
    mitFileSave->SetEnabled(shown && busyCount_ == 0);
    mitFileSaveAs->SetEnabled(shown && busyCount_ == 0);
    // The test of shown must come first: it is false without an active window, which keeps the
    // null pointer from being followed. Printing does not depend on the busy count.
    mitFilePrint->SetEnabled(shown && active->WindowClass() != ChildWindowClass::kDatabaseEditor);

    // The recent files sit between the separator before Exit and Exit, followed by a separator of their own.
    // They are rebuilt on each opening, so that they follow the list and the busy state; with the list turned
    // off, those of an earlier opening go too (they would name entries the list no longer offers).
    for (fw::MenuItem* old : recentFileItems_) {
        delete old;
    }
    // The vector holds the pointers just deleted. It has to be emptied before new entries are
    // added, or the next opening would delete the same items again.
    recentFileItems_.clear();
    if (settings_.RecentFilesEnabled()) {
        const std::vector<std::string>& files = *settings_.RecentFiles();
        for (size_t i = 0; i < files.size(); ++i) {
            AddRecentFileMenuItems(files[i], static_cast<int>(i));
        }
        // An empty list adds no separator, since the one above Exit already stands there and two
        // would meet.
        if (!files.empty()) {
            auto* line = fw::Create<fw::MenuItem>(this);
            line->SetCaption("-");
            // Inserted after the last file and again at the place of Exit, so the result reads:
            // separator, files, separator, Exit.
            mitFile->Insert(mitFile->IndexOf(mitFileExit), line);
            recentFileItems_.push_back(line);
        }
    }

    // No library call may start inside a running one: the commands that open files wait while busy.
    const bool idle = busyCount_ == 0;
    mitFileNew->SetEnabled(idle);
    mitFileOpen->SetEnabled(idle);
    for (fw::MenuItem* recent : recentFileItems_) {
        // The vector also holds the separator added above, which has no state to set.
        if (!recent->IsLine()) {
            recent->SetEnabled(idle);
        }
    }
    mitFileExit->SetEnabled(idle);
}

// The index does two jobs: one more than it is the number shown, and the index itself is the tag
// by which mruFilesClick finds the name again. For index 0 the caption starts with "&1" and the
// tag is 0. The caption is for display alone, converted from UTF-8 and with its "&" doubled, so
// the name must not be read back from it.
void TfrmMain::AddRecentFileMenuItems(const std::string& name, int index) {
    auto* recent = fw::Create<fw::MenuItem>(this);
    recent->SetCaption(NumberedCaption(index + 1, fw::TextFromUtf8(name), true));
    recent->SetTag(index);
    recent->OnClick = [this](fw::Object* sender) { mruFilesClick(sender); };
    // The position of Exit is looked up for each insertion because each one moves it down. Exit is
    // built at index 8, so the first file goes in at 8, the second at 9, and the files keep the
    // order of the list.
    mitFile->Insert(mitFile->IndexOf(mitFileExit), recent);
    recentFileItems_.push_back(recent);
}

void TfrmMain::mitFileNewClick(fw::Object*) {
    // A new database is opened from the library's defaults: a library call, which waits while another runs.
    if (busyCount_ != 0) {
        return;
    }
    ChildWindow* const child = TfrmDatabase::MakeNew(*this);
    if (child == nullptr) {
        return;
    }
    // A window that was made but did not open has never been shown. It is deleted here, so that no
    // invisible document window stays behind.
    if (!child->Opened()) {
        delete child;
        return;
    }
    // The default state is applied before Show, so the window first appears in that state.
    ApplyDefaultChildState(*child);
    child->Show();
}

// Looks for a window that already shows this file and brings it forward. True means the file needs
// no second window; false means none was found, or that the path was empty.
bool TfrmMain::ActivateOpenDocument(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    for (ChildWindow* child : ChildWindows()) {
        const std::string& shown = child->FileName();
        // A window without a file name has nothing to compare, and one still opening is not
        // offered as the file's finished window.
        if (shown.empty() || child->Opening()) {
            continue;
        }
        std::error_code ignored;
        // Equal spellings are accepted without touching the disk. Otherwise the file system
        // decides, so a relative and an absolute path to one file match. With an error code passed
        // in, a failed lookup yields false instead of an exception, and the window counts as
        // showing another file.
        if (shown != path && !std::filesystem::equivalent(shown, path, ignored)) {
            continue;
        }
        // A second window on one file would let two sets of changes overwrite each other.
        if (child->GetWindowState() == fw::WindowState::wsMinimized) {
            child->SetWindowState(fw::WindowState::wsNormal);
        }
        child->ActivateMDIChild();
        // The window's own spelling is recorded, not the one asked for, so that a file reached by
        // two paths goes into the list under one name.
        settings_.AddRecentFile(shown);
        return true;
    }
    return false;
}

void TfrmMain::mitFileOpenClick(fw::Object*) {
    if (busyCount_ != 0) {
        return;
    }
    std::string fileName;
    // A result of 0 means that no file was chosen, and fileName is not used.
    if (ShowOpenFileDialog(this, openFilter_, fileName) == 0) {
        return;
    }
    OpenDocument(fileName, false);
}

void TfrmMain::mitFileSaveClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    if (busyCount_ != 0 || active == nullptr || active->WindowClass() == ChildWindowClass::kGraph) {
        return;
    }
    // The file name is read after the save, so a document that gets its name during the save is
    // listed under it. A save that fails or is given up leaves the recent list as it was.
    if (active->Save() && !active->FileName().empty()) {
        settings_.AddRecentFile(active->FileName());
    }
}

void TfrmMain::mitFileSaveAsClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    if (busyCount_ != 0 || active == nullptr || active->WindowClass() == ChildWindowClass::kGraph) {
        return;
    }
    // The name is read again after the call, so the list receives the one the document has now and
    // not the one it had before.
    if (active->SaveAs() && !active->FileName().empty()) {
        settings_.AddRecentFile(active->FileName());
    }
}

void TfrmMain::mitFilePrintClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    if (active == nullptr || active->WindowClass() == ChildWindowClass::kDatabaseEditor) {
        return;
    }
    active->Print();
}

void TfrmMain::mitFilePrintSetupClick(fw::Object*) {
    if (dlgPrinterSetup != nullptr) {
        dlgPrinterSetup->Execute();
    }
}

void TfrmMain::mitFileExitClick(fw::Object*) {
    Close();
}

void TfrmMain::mruFilesClick(fw::Object* sender) {
    if (busyCount_ != 0) {
        return;
    }
    const auto* item = dynamic_cast<const fw::MenuItem*>(sender);
    const std::vector<std::string>& files = *settings_.RecentFiles();
    std::string name;
    // The tag was set when the menu was last opened, so it is checked against the list as it is
    // now. Without a usable tag the name stays empty and nothing is opened.
    if (item != nullptr && item->Tag() >= 0 && static_cast<size_t>(item->Tag()) < files.size()) {
        name = files[static_cast<size_t>(item->Tag())];
    }
    if (!name.empty() && OpenDocument(name, true)) {
        return;
    }
    // Reached when the file could not be opened: its entry is taken off the list. It is searched
    // for by name and not by the tag, because the attempt to open may have changed the order of
    // the list.
    const int index = settings_.IndexOfRecentFile(name);
    if (index >= 0) {
        settings_.RemoveRecentFile(index);
    }
}

void TfrmMain::drfVindaluxDropFiles(fw::Object*, const std::vector<std::string>& files, fw::Point) {
    if (busyCount_ != 0) {
        return;
    }
    // A name that is gone by now (or never was a file) is passed over without a word.
    for (const std::string& name : files) {
        // With the error code a path that cannot be examined counts as absent instead of throwing,
        // so one bad name does not keep the remaining files from being opened.
        std::error_code ignored;
        if (std::filesystem::exists(name, ignored)) {
            OpenDocument(name, false);
        }
    }
}

// --- Edit ---

void TfrmMain::ForwardEditCommand(uint16_t code) {
    // The common way of the New, Delete and Move commands to the active database editor. With
    // another kind of window, or none, the command is dropped, which also covers a shortcut
    // pressed when no editor is active.
    ChildWindow* const active = ActiveChildWindow();
    if (active != nullptr && active->WindowClass() == ChildWindowClass::kDatabaseEditor) {
        active->ExecuteEditCommand(code);
    }
}

void TfrmMain::mitEditClick(fw::Object*) {
    // There are two ways through: a database editor decides about its entries itself, by their
    // codes, and for any other window the states follow from the window's class alone.
    ChildWindow* const active = ActiveChildWindow();
    if (active != nullptr && active->WindowClass() == ChildWindowClass::kDatabaseEditor) {
        // Every item above Options as the editor answers for its code.
        const int optionsIndex = mitEdit->IndexOf(mitEditOptions);
        for (int i = 0; i < optionsIndex; ++i) {
            fw::MenuItem* const entry = mitEdit->Items(i);
            // Separators have no state of their own, and Undo has no code to ask about.
            if (!entry->IsLine() && entry != mitEditUndo) {
                entry->SetEnabled(active->IsEditCommandEnabled(static_cast<uint16_t>(entry->Tag())));
            }
        }
        return;
    }
    const bool readings = active != nullptr && active->WindowClass() == ChildWindowClass::kReadings;
    const bool graph = active != nullptr && active->WindowClass() == ChildWindowClass::kGraph;
    mitEditSelectAll->SetEnabled(readings);
    mitEditInvertSelection->SetEnabled(readings);
    // Copy is the one command here that a graph window shares with a readings window. Selecting
    // applies to readings alone, as the two selection handlers also check.
    mitEditCopy->SetEnabled((readings || graph) && fw::ClipboardAvailable());
    // Every command that only a database editor executes is off, Cut, Paste, Move Up, Move Down and New
    // Corrective Action too: left on, their Ctrl shortcuts would be taken from the window's own controls (Cut
    // would copy, as it shares Copy's handler).
    for (fw::MenuItem* databaseOnly :
         {mitEditNew, mitEditNewProduct, mitEditNewLocation, mitCorrectiveAction, mitEditNewUser, mitEditDelete,
          mitEditMoveUp, mitEditMoveDown, mitEditCut, mitEditPaste}) {
        databaseOnly->SetEnabled(false);
    }
}

void TfrmMain::mitEditNewClick(fw::Object*) {
    ForwardEditCommand(kEditNew);
}

void TfrmMain::mitEditNewProductClick(fw::Object*) {
    ForwardEditCommand(kEditNewProduct);
}

void TfrmMain::mitEditNewLocationClick(fw::Object*) {
    ForwardEditCommand(kEditNewLocation);
}

void TfrmMain::mitCorrectiveActionClick(fw::Object*) {
    ForwardEditCommand(kEditNewCorrectiveAction);
}

void TfrmMain::mitEditNewUserClick(fw::Object*) {
    ForwardEditCommand(kEditNewUser);
}

void TfrmMain::mitEditDeleteClick(fw::Object*) {
    ForwardEditCommand(kEditDelete);
}

void TfrmMain::mitEditMoveUpClick(fw::Object*) {
    ForwardEditCommand(kEditMoveUp);
}

void TfrmMain::mitEditMoveDownClick(fw::Object*) {
    ForwardEditCommand(kEditMoveDown);
}

void TfrmMain::mitEditCopyClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    if (active == nullptr) {
        return;
    }
    // The editor takes copying as one of its command codes, while the other windows are asked to
    // put their own content on the clipboard.
    if (active->WindowClass() == ChildWindowClass::kDatabaseEditor) {
        active->ExecuteEditCommand(kEditCopy);
    } else {
        active->CopyToClipboard();
    }
}

void TfrmMain::mitEditPasteClick(fw::Object*) {}

void TfrmMain::mitEditSelectAllClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    if (active != nullptr && active->WindowClass() == ChildWindowClass::kReadings) {
        active->SelectAll();
    }
}

void TfrmMain::mitEditInvertSelectionClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    if (active != nullptr && active->WindowClass() == ChildWindowClass::kReadings) {
        active->InvertSelection();
    }
}

void TfrmMain::mitDefaultSettingsClick(fw::Object*) {
    RunOptionsDialog(settings_);
}

// --- Logger ---

void TfrmMain::mitLoggerClick(fw::Object*) {
    // Reading from the instrument needs no open window, because it makes a new one. Set Database
    // needs an active database editor, since that window's content is what is sent;
    // mitSetDatabaseClick repeats both tests.
    const bool idle = busyCount_ == 0;
    mitGetReadings->SetEnabled(idle);
    mitGetDatabase->SetEnabled(idle);
    ChildWindow* const active = ActiveChildWindow();
    mitSetDatabase->SetEnabled(idle && active != nullptr && active->WindowClass() == ChildWindowClass::kDatabaseEditor);
}

void TfrmMain::RunDeviceWindowCommand(DocumentKind kind) {
    // Carries out both Get commands: makes the window for the kind, which reads from the
    // instrument as it opens, then shows it or clears it away. A second command arriving during
    // the transfer stops at this test.
    if (busyCount_ != 0) {
        return;
    }
    const ChildWindowMaker& maker = ChildWindowMakerOf(kind);
    // A kind may have no maker. This is settled before the busy run starts, so the status bar is
    // not disturbed for nothing.
    if (!maker) {
        return;
    }
    // The scope lasts until the method returns, whichever return is taken, so the count is given
    // back on the failing paths and after an exception too.
    const BusyScope busy(*this);

    ChildWindow* const child = maker(*this, "");
    if (child == nullptr) {
        return;
    }
    // The maker has three outcomes: null ends the command at once, an opened window is shown and
    // stays, and a window that failed to open is deleted below.
    if (child->Opened()) {
        ApplyDefaultChildState(*child);
        child->Show();
        return;
    }
    // Asked before the delete, as the window cannot be asked afterwards. The answer separates an
    // instrument without readings, which gets its own message, from other failures, for which this
    // method shows none.
    const bool noReadings = child->HoldsNoReadings();
    delete child;
    if (noReadings) {
        fw::MessageBox(LoadResourceString(1891), LoadResourceString(1901), fw::MB_OK | fw::MB_ICONERROR);
    }
}

void TfrmMain::mitGetReadingsClick(fw::Object*) {
    RunDeviceWindowCommand(DocumentKind::kReadings);
}

void TfrmMain::mitGetDatabaseClick(fw::Object*) {
    RunDeviceWindowCommand(DocumentKind::kDatabase);
}

void TfrmMain::mitSetDatabaseClick(fw::Object*) {
    if (busyCount_ != 0) {
        return;
    }
    ChildWindow* const active = ActiveChildWindow();
    if (active == nullptr || active->WindowClass() != ChildWindowClass::kDatabaseEditor) {
        return;
    }
    // Set inside the block but declared outside it, because the result is needed after the busy
    // scope has ended.
    bool uploaded = false;
    {
        const BusyScope busy(*this);
        uploaded = active->Upload();
    }
    // The end of the busy run clears the status text; a database that went onto the instrument says so there
    // afterwards, until the next device operation.
    if (uploaded && StatusBar1 != nullptr && StatusBar1->PanelCount() > 1) {
        StatusBar1->Panels(1).SetText(LoadResourceString(kDatabaseUploadedText));
    }
}

// --- Window ---

void TfrmMain::mitWindowClick(fw::Object*) {
    // The entries belong to this list and are deleted, while the document windows in
    // windowListChildren_ are merely referred to and just forgotten. Both vectors are emptied
    // together because the tags of the new entries count from 0 again.
    for (fw::MenuItem* old : windowListItems_) {
        delete old;
    }
    windowListItems_.clear();
    windowListChildren_.clear();
    // Nothing else ever follows Arrange All, but the menu stays right should something have been added.
    while (mitWindow->Count() > mitWindow->IndexOf(mitWindowArrangeAll) + 1) {
        mitWindow->Delete(mitWindow->Count() - 1);
    }

    const std::vector<ChildWindow*> children = ChildWindows();
    const bool any = !children.empty();
    // This runs before the window list is added, so it sets the fixed entries: all of them off
    // when no window is open, and then no separator is added either.
    for (int i = 0; i < mitWindow->Count(); ++i) {
        mitWindow->Items(i)->SetEnabled(any);
    }
    if (!any) {
        return;
    }

    auto* line = fw::Create<fw::MenuItem>(this);
    line->SetCaption("-");
    mitWindow->Add(line);
    windowListItems_.push_back(line);

    int number = 0;
    for (ChildWindow* child : children) {
        // A window busy with the instrument is left out and uses up no number, so the entries
        // shown are numbered without gaps.
        if (child->InDeviceOperation()) {
            continue;
        }
        if (number == kMostListedWindows) {
            break;
        }
        ++number;
        AddWindowMenuItems(child->Caption(), child, number);
    }
    // This counts all windows, including those left out above. With ten windows, one of them in a
    // device operation, nine are listed and the entry for the full list still appears.
    if (children.size() > static_cast<size_t>(kMostListedWindows)) {
        auto* more = fw::Create<fw::MenuItem>(this);
        more->SetCaption(LoadResourceString(1902));
        more->OnClick = [this](fw::Object* sender) { OnMoreWindowsClick(sender); };
        mitWindow->Add(more);
        windowListItems_.push_back(more);
    }
}

void TfrmMain::AddWindowMenuItems(const std::string& caption, ChildWindow* child, int number) {
    auto* entry = fw::Create<fw::MenuItem>(this);
    entry->SetCaption(NumberedCaption(number, caption));
    entry->SetChecked(number == 1);
    // The size is taken before the window is added, so it is the index the window is about to get:
    // the first entry has the number 1 and the tag 0. Reading it after push_back would make each
    // click pick the next window.
    entry->SetTag(static_cast<intptr_t>(windowListChildren_.size()));
    entry->OnClick = [this](fw::Object* sender) { OnWindowListClick(sender); };
    mitWindow->Add(entry);
    windowListItems_.push_back(entry);
    windowListChildren_.push_back(child);
}

void TfrmMain::OnWindowListClick(fw::Object* sender) {
    const auto* entry = dynamic_cast<const fw::MenuItem*>(sender);
    // The negative test comes before the conversion to size_t, which would turn a negative tag
    // into a huge index.
    if (entry == nullptr || entry->Tag() < 0 || static_cast<size_t>(entry->Tag()) >= windowListChildren_.size()) {
        return;
    }
    // The window may have gone since the menu was built.
    ChildWindow* const child = windowListChildren_[static_cast<size_t>(entry->Tag())];
    const std::vector<ChildWindow*> children = ChildWindows();
    // The stored pointer may be stale, so it is compared as a plain value with the windows open
    // now and followed only once it has been found among them.
    if (std::find(children.begin(), children.end(), child) != children.end()) {
        child->ActivateMDIChild();
    }
}

void TfrmMain::OnMoreWindowsClick(fw::Object*) {
    RunWindowListDialog(*this);
}

void TfrmMain::mitWindowCloseClick(fw::Object*) {
    ChildWindow* const active = ActiveChildWindow();
    // A window in a device operation stays open, because the call that is running still works with
    // it and RunDeviceWindowCommand uses it again when the maker returns.
    if (active != nullptr && !active->InDeviceOperation()) {
        active->Close();
    }
}

void TfrmMain::mitWindowCloseAllClick(fw::Object*) {
    const std::vector<ChildWindow*> children = ChildWindows();
    // The loop walks a copy of the window list, since closing changes the real one, and goes from
    // the last window to the first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // A window closed earlier in the loop may have taken others with it.
        const std::vector<ChildWindow*> still = ChildWindows();
        // The pointer is looked up among the windows still open before anything is called on it.
        // Windows in a device operation are passed over below and remain open.
        if (std::find(still.begin(), still.end(), *it) == still.end()) {
            continue;
        }
        if (!(*it)->InDeviceOperation()) {
            (*it)->Close();
        }
    }
}

void TfrmMain::mitWindowCascadeClick(fw::Object*) {
    Cascade();
}

void TfrmMain::mitWindowTileHorizontallyClick(fw::Object*) {
    // Tile takes no argument and goes by the mode, so the mode has to be set first. The vertical
    // command does the same with the other mode.
    SetTileMode(fw::TileMode::tbHorizontal);
    Tile();
}

void TfrmMain::mitWindowTileVerticallyClick(fw::Object*) {
    SetTileMode(fw::TileMode::tbVertical);
    Tile();
}

void TfrmMain::mitWindowArrangeAllClick(fw::Object*) {
    ArrangeIcons();
}

// --- Help ---

void TfrmMain::mitAboutClick(fw::Object*) {
    RunAboutDialog(*this);
}

} // namespace kx::app
