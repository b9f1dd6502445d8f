/*
 * Builds the Options dialog in code, lists the serial ports in its box and turns the user's choice
 * into a port number. The constructor ends with DoCreate, which runs FormCreate to fill ports_ and
 * the box in the same order. On OK, btnOKClick validates the recent-files count first and then
 * asks AcceptComPort for a number, where 0 means refused. Accepting a port may write a path
 * mapping to the settings, so that step comes last, just before chosenPort_ is stored and the
 * dialog ends.
 */
#include "app/dialogs/dlgSettings.h"

#include "app/dialogs/DialogButtons.h"
#include "app/shared/AppGlobals.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSpinner.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/notebook/ZivNotebook.h"
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/ControlPlacement.h"
#include "framework/GlyphButton.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Text.h"
#include "platform/PortPath.h"
#include "platform/SettingsStore.h"

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace kx::app {

namespace {

// Wide enough that a port's entry shows a serial device's by-id name.
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 219;

// The form is passed as owner and the notebook page as parent, so the box is placed in the page's
// coordinates; the height is fixed at 17.
fw::CheckBox* MakeCheckBox(fw::Form* form, fw::WinControl* parent, const char* name, const char* caption, int left,
                           int top, int width) {
    auto* box = fw::PlaceControl<fw::CheckBox>(form, parent, name, left, top, width, 17);
    box->SetCaption(caption);
    box->SetTabStop(true);
    return box;
}

// The mask also limits the typed length, one character for each mask position: "9" allows 1, "999"
// allows 3 and "####.#" allows 6, the decimal point included.
widgets::TZivPictureField* MakeNumberField(fw::Form* form, fw::WinControl* parent, const char* name,
                                           widgets::TPictureDataType type, const char* mask, int left, int top,
                                           int width) {
    auto* field = fw::PlaceControl<widgets::TZivPictureField>(form, parent, name, left, top, width, 21);
    field->SetTabStop(true);
    field->SetDataType(type);
    field->SetPictureMask(mask);
    field->SetMaxLength(static_cast<uint16_t>(std::string(mask).size()));
    return field;
}

// A typed text as a path: blanks around it dropped, in the file system's encoding, relative paths made
// absolute (the library opens the path as it is written in the settings, from any folder).
std::string TypedPath(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone gives an empty path, which AcceptComPort treats as no port chosen.
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t");
    std::string path = fw::TextToUtf8(text.substr(first, last - first + 1));
    if (!path.empty() && path.front() != '/') {
        // The error_code overload reports failure without throwing. If the current folder cannot
        // be read, the result is empty and the path stays relative as typed. Otherwise, with /dev
        // as the current folder, "ttyUSB0" becomes "/dev/ttyUSB0".
        std::error_code ignored;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        if (!absolute.empty()) {
            path = absolute.lexically_normal().string();
        }
    }
    return path;
}

// stat follows symbolic links, so a by-id link counts as the device it points to. A path that does
// not exist or cannot be reached gives false, and st_mode is read only after stat has succeeded.
bool IsCharacterDevice(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

} // namespace

// The folders are stored before the body runs because DoCreate, at the end of this constructor,
// already lists the ports from them.
TdlgSettings::TdlgSettings(fw::Component* owner, platform::SerialPortFolders portFolders)
    : fw::Form(owner), portFolders_(std::move(portFolders)) {
    BeginLoading();
    SetName("dlgSettings");
    SetCaption("Options");
    SetBorderStyle(fw::FormBorderStyle::bsSingle);
    SetPosition(fw::FormPosition::poScreenCenter);
    const int border = BorderThickness();
    SetBounds(Left(), Top(), kClientWidth + 2 * border, kClientHeight + 2 * border);

    ZivController1 = fw::Create<widgets::TZivController>(this);
    ZivController1->SetName("ZivController1");

    nbkSettings = fw::PlaceControl<widgets::TZivNotebook>(this, this, "nbkSettings", 8, 8, kClientWidth - 16, 170);
    nbkSettings->SetTabStop(true);
    const char* const captions[] = {"&Communications", "&File", "&Views", "&Database"};
    // Each page goes in at its own index, so the Pages(0) to Pages(3) lookups below match the
    // order of the captions.
    for (int i = 0; i < 4; ++i) {
        nbkSettings->InsertPage(captions[i], i);
    }
    pgCommunications = nbkSettings->Pages(0);
    pgFile = nbkSettings->Pages(1);
    pgViews = nbkSettings->Pages(2);
    pgDatabase = nbkSettings->Pages(3);
    // Hidden but still built, so the public pointers to its controls are valid.
    pgDatabase->SetPageVisible(false);

    const int groupWidth = kClientWidth - 48;
    grpComPort = fw::PlaceControl<fw::GroupBox>(this, pgCommunications, "grpComPort", 8, 8, groupWidth, 96);
    grpComPort->SetCaption("Communication Port Settings");
    // The "&" makes the first letter of the resource text the shortcut key, which moves the focus
    // to the box through SetFocusControl below. ShowError uses the same resource as its title.
    lblComPort = fw::PlaceLabel(this, grpComPort, "lblComPort", "&" + LoadResourceString(1901), 12, 24);
    cmbComPort = fw::PlaceControl<fw::ComboBox>(this, grpComPort, "cmbComPort", 12, 44, groupWidth - 24, 21);
    cmbComPort->SetTabStop(true);
    lblComPort->SetFocusControl(cmbComPort);

    cbxMRUList = MakeCheckBox(this, pgFile, "cbxMRUList", "Recently used file list:", 12, 18, 160);
    edtNumMRUFiles =
        MakeNumberField(this, pgFile, "edtNumMRUFiles", widgets::TPictureDataType::pftWord, "9", 176, 16, 24);
    spnNumMRUFiles = fw::PlaceControl<widgets::TZivSpinner>(this, pgFile, "spnNumMRUFiles", 200, 16, 16, 21);
    // Ties the spinner to the count field, so that its arrows act on that field.
    spnNumMRUFiles->SetFocusedControl(edtNumMRUFiles);
    spnNumMRUFiles->SetDelayTime(500);
    lblEntries = fw::PlaceLabel(this, pgFile, "lblEntries", "entries", 222, 19);

    cbxConfirmOnDelete =
        MakeCheckBox(this, pgViews, "cbxConfirmOnDelete", "Confirm when Deleting Entries", 12, 18, 260);

    lblDefLowerSpec = fw::PlaceLabel(this, pgDatabase, "lblDefLowerSpec", "&Lower specification", 12, 19);
    edtDefLowerSpec = MakeNumberField(this, pgDatabase, "edtDefLowerSpec", widgets::TPictureDataType::pftDouble,
                                      "####.#", 150, 16, 56);
    lblDefUpperSpec = fw::PlaceLabel(this, pgDatabase, "lblDefUpperSpec", "&Upper specification", 12, 46);
    edtDefUpperSpec = MakeNumberField(this, pgDatabase, "edtDefUpperSpec", widgets::TPictureDataType::pftDouble,
                                      "####.#", 150, 43, 56);
    lblDefLowerSpec->SetFocusControl(edtDefLowerSpec);
    lblDefUpperSpec->SetFocusControl(edtDefUpperSpec);
    cbxDefLowerAlarm = MakeCheckBox(this, pgDatabase, "cbxDefLowerAlarm", "Lower &alarm", 12, 72, 120);
    cbxDefUpperAlarm = MakeCheckBox(this, pgDatabase, "cbxDefUpperAlarm", "U&pper alarm", 150, 72, 120);
    lblReadingDelay = fw::PlaceLabel(this, pgDatabase, "lblReadingDelay", "Reading Storage &Delay", 12, 101);
    edtReadingDelay =
        MakeNumberField(this, pgDatabase, "edtReadingDelay", widgets::TPictureDataType::pftWord, "999", 150, 98, 32);
    lblReadingDelay->SetFocusControl(edtReadingDelay);
    lblSeconds = fw::PlaceLabel(this, pgDatabase, "lblSeconds", "seconds", 188, 101);

    const OkCancelButtons buttons = PlaceOkCancelButtons(this, kClientWidth, kClientHeight, "Cancel");
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;

    cbxMRUList->OnClick = [this](fw::Object* sender) { cbxMRUListClick(sender); };
    // Sharing the handler is harmless: it only reapplies the enabled state that cbxMRUList already
    // dictates.
    cbxConfirmOnDelete->OnClick = [this](fw::Object* sender) { cbxMRUListClick(sender); };
    btnOK->OnClick = [this](fw::Object* sender) { btnOKClick(sender); };
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
    EndLoading();

    // The ranges of the number fields follow their data types once loading is over.
    edtNumMRUFiles->SetRangeLoStr("1");
    edtNumMRUFiles->SetRangeHiStr("9");
    edtReadingDelay->SetRangeLoStr("0");
    // The mask "999" would let values up to 999 be typed; the range narrows them to 255.
    edtReadingDelay->SetRangeHiStr("255");
    nbkSettings->SetPageIndex(0);
    // Comes last because FormCreate needs the port box in place and OnCreate assigned.
    DoCreate();
}

TdlgSettings::~TdlgSettings() {
    // OnDestroy handlers see the controls still in place.
    DoDestroy();
}

// Two other methods depend on this format: AcceptComPort compares the box's text with it exactly,
// and SelectComPort reads the number from the fourth character on. Port 4 on /dev/ttyUSB0 reads
// "COM4  (/dev/ttyUSB0)".
std::string TdlgSettings::PortEntryText(const platform::SerialPortEntry& port) {
    return platform::PortName(port.number) + "  (" + fw::TextFromUtf8(port.path) + ")";
}

void TdlgSettings::FormCreate(fw::Object*) {
    ports_ = platform::ListSerialPorts(portFolders_);
    // Cleared first, so that running this again replaces the entries and keeps them in step with
    // ports_.
    cmbComPort->Items().Clear();
    for (const platform::SerialPortEntry& port : ports_) {
        cmbComPort->Items().Add(PortEntryText(port));
    }
}

void TdlgSettings::SelectComPort(uint16_t port) {
    // The fallback when no number matches: the first entry, or -1 for no selection when the box is
    // empty.
    int index = cmbComPort->Items().Count() > 0 ? 0 : -1;
    for (int i = 0; i < cmbComPort->Items().Count(); ++i) {
        const std::string& text = cmbComPort->Items().Strings(i);
        // atoi stops at the blank after the digits, so "COM12  (/dev/ttyS11)" gives 12. The size
        // test keeps the offset of 3 inside the text.
        if (text.size() > 3 && std::atoi(text.c_str() + 3) == port) {
            index = i;
            break;
        }
    }
    cmbComPort->SetItemIndex(index);
}

void TdlgSettings::cbxMRUListClick(fw::Object*) {
    const bool enabled = cbxMRUList->Checked();
    edtNumMRUFiles->SetEnabled(enabled);
    spnNumMRUFiles->SetEnabled(enabled);
}

void TdlgSettings::btnOKClick(fw::Object*) {
    // A count the user is editing must be one the list can keep: the field reports what is wrong and takes
    // the focus back, and the dialog stays open. (Leaving the field for the button reports it too, but the
    // click still arrives; Enter in the field presses the button without leaving it.)
    if (edtNumMRUFiles->Enabled() && edtNumMRUFiles->ValidateContents(false) != 0) {
        // Its page first, so that the field can be seen and take the focus.
        nbkSettings->SetPageIndex(nbkSettings->PageNameToIndex(pgFile->Caption()));
        fw::Component* const fields[] = {edtNumMRUFiles};
        ZivController1->ValidateTheseEntryFields(fields);
        return;
    }
    const uint16_t port = AcceptComPort();
    // AcceptComPort has already shown the reason. The port page is brought to the front before its
    // box takes the focus, and chosenPort_ keeps its earlier value.
    if (port == 0) {
        nbkSettings->SetPageIndex(nbkSettings->PageNameToIndex(pgCommunications->Caption()));
        SetActiveControl(cmbComPort);
        return;
    }
    // Stored before the modal result is set, so ChosenComPort is ready once the dialog ends with
    // mrOk.
    chosenPort_ = port;
    SetModalResult(fw::mrOk);
}

// Tries the cheapest answer first: a listed port, then an empty box, then a device test, and only
// then a new mapping. Each refusal shows its own error box before returning 0.
uint16_t TdlgSettings::AcceptComPort() {
    const std::string text = cmbComPort->Text();
    // A listed entry, chosen or typed as it reads, or the path of one.
    const std::string path = TypedPath(text);
    // The raw text is compared as well as the path, because an entry's "COM4  (...)" form is no
    // path and TypedPath would turn it into a meaningless one. Paths are matched as strings, so
    // another link to a listed device does not match here and goes on to the steps below.
    for (const platform::SerialPortEntry& port : ports_) {
        if (PortEntryText(port) == text || port.path == path) {
            return AcceptListedPort(port);
        }
    }
    if (path.empty()) {
        ShowError("Choose the serial port the instrument is connected to, or type the path of its device.");
        return 0;
    }
    // Tested before mapping, so that an ordinary file or a mistyped name is never recorded as a
    // port.
    if (!IsCharacterDevice(path)) {
        ShowError("\"" + fw::TextFromUtf8(path) +
                  "\" is not a serial port device.\n\nChoose a port from the list, or type the path of a "
                  "terminal device such as /dev/ttyUSB0.");
        return 0;
    }
    // The number passed in is a proposal; the one MapPortPath returns is used, with 0 meaning
    // nothing was recorded.
    const uint32_t number = platform::MapPortPath(path, LowestUnlistedNumber());
    if (number == 0) {
        ShowError("The port \"" + fw::TextFromUtf8(path) + "\" could not be recorded in the settings (" +
                  fw::TextFromUtf8(platform::SettingsStore::LocalMachine().FilePath()) + ").");
        return 0;
    }
    return static_cast<uint16_t>(number);
}

// A port that is already mapped needs no write to the settings. An unmapped one is recorded first,
// and when that fails it is still accepted if its number leads to the same path without a mapping.
uint16_t TdlgSettings::AcceptListedPort(const platform::SerialPortEntry& port) {
    if (port.mapped) {
        return static_cast<uint16_t>(port.number);
    }
    // The number was only proposed: it becomes the port's in the settings, where the library looks it up.
    const uint32_t number = platform::MapPortPath(port.path, port.number);
    if (number != 0) {
        return static_cast<uint16_t>(number);
    }
    // Settings that cannot be written still reach a ttyS port by the number it has when nothing is mapped.
    if (platform::PortDevicePath(port.number) == port.path) {
        return static_cast<uint16_t>(port.number);
    }
    ShowError("The port \"" + fw::TextFromUtf8(port.path) + "\" could not be recorded in the settings (" +
              fw::TextFromUtf8(platform::SettingsStore::LocalMachine().FilePath()) + ").");
    return 0;
}

// Finds the first gap counting from 1, since 0 stands for a refused port. With 1, 2 and 4 listed
// it returns 3; with nothing listed it returns 1. Numbers that occur twice collapse in the set.
uint32_t TdlgSettings::LowestUnlistedNumber() const {
    std::set<uint32_t> listed;
    for (const platform::SerialPortEntry& port : ports_) {
        listed.insert(port.number);
    }
    uint32_t number = 1;
    while (listed.count(number) != 0) {
        ++number;
    }
    return number;
}

// The box waits for OK, so callers change the page and the focus only after the user has dismissed
// it.
void TdlgSettings::ShowError(const std::string& text) {
    fw::MessageBox(text, LoadResourceString(1901), fw::MB_OK | fw::MB_ICONERROR);
}

} // namespace kx::app
