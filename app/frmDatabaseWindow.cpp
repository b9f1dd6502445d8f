// The database editor's window life: its opening while it is made, its first showing, the close questions,
// closing and freeing, its pages and its caption.

#include "app/frmDatabase.h"

#include "app/AppGlobals.h"
#include "app/frmMain.h"
#include "framework/Application.h"
#include "framework/ButtonBar.h"
#include "framework/Edit.h"
#include "framework/Format.h"
#include "framework/Text.h"
#include "framework/TreeView.h"
#include "framework/WinControl.h"

#include <iterator>
#include <string>

namespace kx::app {

namespace {
bool openingSkipped = false;

constexpr uint32_t kNewDatabaseCaption = 1101;
constexpr uint32_t kSaveQuestion = 1102;
constexpr uint32_t kUploadQuestion = 1113;
constexpr uint32_t kMessageTitle = 1901;

// The pages in the order of the panel numbers the settings keep.
constexpr int kPanelPages[] = {kPageProducts, kPageLocations, kPageUsers, kPageSettings, kPageCorrectiveActions};
} // namespace

void TfrmDatabase::SetOpeningSkippedForTests(bool skip) {
    openingSkipped = skip;
}

ChildWindow* TfrmDatabase::Make(TfrmMain& mainForm, const std::string& path) {
    return new TfrmDatabase(mainForm, path);
}

ChildWindow* TfrmDatabase::MakeNew(TfrmMain& mainForm) {
    return new TfrmDatabase(mainForm, true);
}

void TfrmDatabase::WireWindowEvents() {
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
    OnShow = [this](fw::Object* sender) { FormShow(sender); };
    OnCloseQuery = [this](fw::Object* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](fw::Object* sender, fw::CloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](fw::Object* sender) { FormDestroy(sender); };
    btbDatabase->OnChanging = [this](fw::Object* sender, fw::ButtonBarPage* page, bool& allow) {
        btbDatabaseChanging(sender, page, allow);
    };
    btbDatabase->OnChange = [this](fw::Object* sender) { btbDatabaseChange(sender); };
}

void TfrmDatabase::FormCreate(fw::Object*) {
    SetVisible(false);
    newProductCounter_ = 0;
    newLocationCounter_ = 0;
    newUserCounter_ = 0;
    modified_ = false;
    updating_ = false;
    closing_ = false;
    closeConfirmed_ = false;
    if (openingSkipped) {
        return;
    }
    SetOpening(true);
    SetOpened(OpenDatabase());
    SetOpening(false);
    // What the opening left behind (the progress bar's last repaint, the logon dialog's going) runs now,
    // before the window is shown or freed.
    fw::ProcessMessages();
    if (Height() < kMinimumHeight) {
        SetHeight(kMinimumHeight);
    }
    if (Width() < kMinimumWidth) {
        SetWidth(kMinimumWidth);
    }
}

void TfrmDatabase::FormShow(fw::Object*) {
    // Captioned once: a new database keeps the number it took when it was first shown.
    if (!captioned_) {
        captioned_ = true;
        firstCaption_ = SourceCaption();
        SetCaption(firstCaption_);
    }
    // Filling the details passes through the change handlers: none of them may count as an edit.
    {
        const bool wasUpdating = updating_;
        updating_ = true;
        ShowProductDetails();
        ShowLocationDetails();
        ShowUserDetails();
        ShowCorrectiveActionDetails();
        DateChange(this);
        updating_ = wasUpdating;
    }
    ActivatePanel(mainForm_.GetSettings().DefaultDatabasePanel());
    if (fw::TreeView* tree = TreeOfPage(ActivePageTag())) {
        SetActiveControl(tree);
    }
    UpdateClockTimer();
    modified_ = false;
}

fw::TreeView* TfrmDatabase::TreeOfPage(int pageTag) const {
    switch (pageTag) {
    case kPageProducts:
        return trvProduct;
    case kPageLocations:
        return trvLocation;
    case kPageUsers:
        return trvUser;
    case kPageCorrectiveActions:
        return trvCorrectiveActions;
    default:
        return nullptr;
    }
}

void TfrmDatabase::FormCloseQuery(fw::Object*, bool& canClose) {
    // An upload writes the instrument while it runs: the window stays until it is over, without a question.
    if (uploading_) {
        canClose = false;
        return;
    }
    // A database that may only be viewed holds nothing to save or upload, whatever marked it.
    if (closeConfirmed_ || !modified_ || mode_ == EditorMode::kReadOnly) {
        canClose = true;
        return;
    }
    // An instrument's database saved to a template file since is that file's now: its changes are saved there.
    const bool fromInstrument = mode_ == EditorMode::kInstrument && FileName().empty();
    const std::string question =
        fw::Format(LoadResourceString(fromInstrument ? kUploadQuestion : kSaveQuestion), {Caption()});
    switch (fw::MessageBox(question, LoadResourceString(kMessageTitle), fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION)) {
    case fw::IDYES:
        // A failed or cancelled upload or save keeps the window (and its changes); its message said why. While
        // another window's device operation runs, neither starts (a library call inside a running one): the
        // window stays as it is, and says so.
        if (mainForm_.BusyCount() != 0) {
            TellWindowStaysWhileBusy();
            canClose = false;
        } else if (fromInstrument) {
            canClose = UploadToDevice();
        } else {
            canClose = Save();
        }
        break;
    case fw::IDNO:
        canClose = true;
        break;
    default:
        canClose = false;
        break;
    }
    closeConfirmed_ = canClose;
}

void TfrmDatabase::CloseAbandoned() {
    // The window stays with its changes: the next close asks again.
    closeConfirmed_ = false;
}

void TfrmDatabase::FormClose(fw::Object*, fw::CloseAction& action) {
    action = fw::CloseAction::caFree;
    closing_ = true;
    // A window closed while it is still opening has shown nothing the next one should start from.
    if (Opening()) {
        return;
    }
    AppSettings& settings = mainForm_.GetSettings();
    settings.SetDefaultChildState(static_cast<uint8_t>(
        GetWindowState() == fw::WindowState::wsMaximized ? fw::WindowState::wsMaximized : fw::WindowState::wsNormal));
    // The settings keep the page only when they are not fixed to one.
    settings.SetDefaultDatabasePanel(static_cast<uint16_t>(ActivePanelNumber()), false);
}

void TfrmDatabase::FormDestroy(fw::Object*) {
    // The pairs and users hang on the tree nodes; the records read at opening are the window's own members
    // and go with it.
    ReleaseNodeRecords();
}

void TfrmDatabase::btbDatabaseChanging(fw::Object*, fw::ButtonBarPage*, bool& allowChange) {
    // A name still in its edit is checked first, as leaving the edit would: a refused one keeps the page.
    allowChange = ValidateSpecRange() && SettleNameEdit();
}

void TfrmDatabase::btbDatabaseChange(fw::Object*) {
    if (Showing()) {
        const int page = ActivePageTag();
        if (fw::TreeView* tree = TreeOfPage(page); tree != nullptr && tree->CanFocus()) {
            tree->SetFocus();
        }
        switch (page) {
        case kPageProducts:
            ShowProductDetails();
            break;
        case kPageLocations:
            ShowLocationDetails();
            break;
        case kPageUsers:
            ShowUserDetails();
            break;
        case kPageCorrectiveActions:
            ShowCorrectiveActionDetails();
            break;
        default:
            break;
        }
    }
    // A name edit of the page left behind is over (its checks ran as the focus left it); so is a drag.
    EndNameEdit(nullptr);
    EndDrag();
}

void TfrmDatabase::SetWindowCaption() {
    // Before the first showing the caption is not set yet: the showing sets it from the source.
    if (!captioned_) {
        return;
    }
    // A new database, or a template not captioned by its file, is called by its description.
    if (mode_ == EditorMode::kTemplate && Caption() != fw::TextFromUtf8(FileName())) {
        // An empty description gives the window back its first caption: a window without one could not be
        // told apart in the Window menu or in its close question.
        const std::string& description = edtLoggerDescription->Text();
        SetCaption(description.empty() ? firstCaption_ : description);
    }
}

std::string TfrmDatabase::SourceCaption() {
    if (mode_ == EditorMode::kTemplate && FileName().empty()) {
        return LoadResourceString(kNewDatabaseCaption) + " " + std::to_string(mainForm_.NextNewDatabaseNumber());
    }
    if (mode_ == EditorMode::kTemplate) {
        return fw::TextFromUtf8(FileName());
    }
    std::string caption = IdentityText();
    const std::string description = edtLoggerDescription->Text();
    if (!description.empty()) {
        caption += " " + description;
    }
    return caption;
}

void TfrmDatabase::ActivatePanel(int panel) {
    int tag = kPageProducts;
    if (panel >= 0 && panel < static_cast<int>(std::size(kPanelPages))) {
        tag = kPanelPages[panel];
    }
    for (fw::ButtonBarPage* page : {bpgProduct, bpgLocation, bpgUser, bpgLoggerSettings, bpgCorrectiveActions}) {
        if (page->Tag() == tag) {
            btbDatabase->SetActivePage(page);
        }
    }
}

int TfrmDatabase::ActivePanelNumber() const {
    const int tag = ActivePageTag();
    for (int panel = 0; panel < static_cast<int>(std::size(kPanelPages)); ++panel) {
        if (kPanelPages[panel] == tag) {
            return panel;
        }
    }
    return 0;
}

void TfrmDatabase::ShowValidationMessage(const std::string& text, fw::WinControl* field) {
    if (!messagesEnabled_) {
        return;
    }
    messagesEnabled_ = false;
    (void)fw::MessageBox(text, LoadResourceString(1901), fw::MB_OK | fw::MB_ICONERROR);
    messagesEnabled_ = true;
    // The Esc or Enter that closed the box comes up in the field next: it must not act there.
    swallowKeyUp_ = true;
    if (field != nullptr && field->CanFocus()) {
        field->SetFocus();
    }
}

} // namespace kx::app
