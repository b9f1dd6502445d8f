// The database editor's way out: the library's records built from the model (BuildTemplate), a template file
// written through the library (Save, Save As), and the database with its users and settings written into
// the attached instrument (UploadToDevice): by applying the window's template to a new device handle (a new
// database or a template file), or directly through the window's own device handle (a database downloaded
// from the instrument).

#include "app/AppGlobals.h"
#include "app/AppSettings.h"
#include "app/DatabaseRecords.h"
#include "app/DeviceHandleHolder.h"
#include "app/FileDialogs.h"
#include "app/LibraryApi.h"
#include "app/LibraryErrors.h"
#include "app/frmDatabase.h"
#include "app/frmMain.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/Format.h"
#include "framework/RadioButton.h"
#include "framework/StatusBar.h"
#include "framework/Text.h"
#include "framework/TreeView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace kx::app {

using namespace records;

namespace {

// The template file's extension, without its dot.
constexpr const char* kTemplateExtension = "kxt";

// The groups of the thermometer's extended information: the database (header, pairs with corrective actions)
// and the users.
constexpr uint32_t kGroupDeviceType = kDeviceTypeThermometer;
constexpr uint32_t kDatabaseGroup = 1;
constexpr uint32_t kDatabaseKind = 3;
constexpr uint32_t kUserGroup = 4;
constexpr uint32_t kUserKind = 1;

// Information record: the flag byte whose bit 4 sets the instrument's clock to the computer's time on upload,
// the description's width (0: no limit set) and the description text, 128 bytes up to the product code.
constexpr uint8_t kInformationSetClock = 1u << 4;

// Settings record: bit 1 of the flag byte at 28 tells the library that the settings are to be written.
constexpr uint8_t kSettingsWritten = 1u << 1;

// Display record: which values the instrument lets change, the scale, the three values and their steps.
constexpr uint8_t kAutoOffAdjustable = 1u << 1;
constexpr uint8_t kBackLightAdjustable = 1u << 2;
constexpr uint8_t kContrastAdjustable = 1u << 3;

// Limits record: the flag byte with the date and time display and the battery kind; the lowest reading
// delay, which a product or process/location without a partner is written with.
constexpr uint8_t kDateFormatBits = 0x03;
constexpr uint8_t kSecondsHidden = 1u << 2;
constexpr uint8_t kTwentyFourHour = 1u << 3;
constexpr uint8_t kFourDigitYears = 1u << 4;
constexpr uint8_t kRechargeBattery = 1u << 5;
constexpr uint8_t kLimitsDisplayBits =
    kDateFormatBits | kSecondsHidden | kTwentyFourHour | kFourDigitYears | kRechargeBattery;

// Template information: the selection and content masks of the display values (4 and 6) and of the clock and
// text (8 and 10), and the extended blocks present (208) and to apply (212). A setting goes onto the
// instrument only when its bit is set in both masks of its pair, a block when its bit is set in both words.
constexpr size_t kDisplaySelectionOffset = 4;
constexpr size_t kDisplayContentOffset = 6;
constexpr uint16_t kDisplayValues = 0x1F; // the option bit, auto-off, back light, contrast, scale
constexpr size_t kClockSelectionOffset = 8;
constexpr size_t kClockContentOffset = 10;
constexpr uint16_t kClockMode = 0x01;
constexpr size_t kBlocksPresentOffset = 208;
constexpr size_t kBlocksToApplyOffset = 212;
constexpr uint32_t kDatabaseAndUserBlocks = 5; // selectors 1 and 4

// The level an upload needs the instrument to grant the logged-on user.
constexpr uint16_t kUploadPrivilege = 1;
constexpr uint32_t kUploadProgressLevels = 1;
// The lists of blocks an upload reads and writes once its instrument is found, as the library announces them: a
// logon without the dialog, the readings and capacity checks and the writes, of a template applied or of the
// database written through the window's own handle.
constexpr uint32_t kTemplateUploadProgressLists = 31;
constexpr uint32_t kDirectUploadProgressLists = 42;

// Messages.
constexpr uint32_t kTitle = 1901;
constexpr uint32_t kTemplateFilter = 1103;
constexpr uint32_t kCancelUploadQuestion = 1213;
constexpr uint32_t kInstrumentChanged = 1215;
constexpr uint32_t kTaskNotSupported = 8656;

void ShowMessage(uint32_t id, uint32_t flags) {
    fw::MessageBox(LoadResourceString(id), LoadResourceString(kTitle), flags);
}

// The name as the library writes it: ".kxt" added (after a dot unless it ends with one) when it does not end
// so already, letter case ignored.
std::string WithTemplateExtension(std::string name) {
    const std::string_view extension = kTemplateExtension;
    const bool hasExtension = name.size() > extension.size() + 1 && name[name.size() - extension.size() - 1] == '.' &&
                              fw::SameText(std::string_view(name).substr(name.size() - extension.size()), extension);
    if (!hasExtension) {
        if (name.empty() || name.back() != '.') {
            name += '.';
        }
        name += extension;
    }
    return name;
}

void ClearStatusText(TfrmMain& mainForm) {
    if (mainForm.StatusBar1 != nullptr && mainForm.StatusBar1->PanelCount() > 1) {
        mainForm.StatusBar1->Panels(1).SetText("");
    }
}

// Keeps the window marked as running a device operation (and, for the database editor, uploading) while
// it lives.
class Flag {
public:
    explicit Flag(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~Flag() { flag_ = before_; }
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

private:
    bool& flag_;
    bool before_;
};

} // namespace

// --- The library's records from the model ---

bool TfrmDatabase::BuildTemplate(DeviceHandleHolder* holder) {
    if (mode_ == EditorMode::kReadOnly) {
        ClearStatusText(mainForm_);
        return true;
    }

    // The writer owns every record and text it builds until it goes, whatever the library answers.
    DatabaseGroupWriter writer;

    for (fw::TreeNode* node = trvUser->GetFirstNode(); node != nullptr; node = node->GetNextSibling()) {
        if (const auto* user = static_cast<const DatabaseUser*>(node->Data()); user != nullptr) {
            writer.AddUser(*user);
        }
    }

    // The pairs in the order of the tree the database is oriented by; a product or process/location without a
    // partner goes as one record with only its own name, so that it is not lost.
    const fw::TreeView* tree = locationFirst_ ? trvLocation : trvProduct;
    for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (node->Level() == 0) {
            if (node->HasChildren() || node->Text().empty()) {
                continue;
            }
            DatabaseEntry single;
            single.readingDelay = RecordU16(limits_.Data(), limits::kDelayLow);
            single.scale = scale_;
            (locationFirst_ ? single.locationName : single.productName) = node->Text();
            writer.AddEntry(single);
        } else if (const auto* entry = static_cast<const DatabaseEntry*>(node->Data()); entry != nullptr) {
            writer.AddEntry(*entry);
        }
    }

    uint32_t orientation = 0;
    if (locationFirst_ && (capabilityFlags_ & kDatabaseLocationFirst) != 0) {
        orientation |= kDatabaseLocationFirst;
    }
    if (manualOrder_ && (capabilityFlags_ & kDatabaseManualOrder) != 0) {
        orientation |= kDatabaseManualOrder;
    }
    writer.SetHeader(orientation, capabilityFlags_);

    // The settings page into the records the window keeps. The two typed records name the thermometer, as a
    // template takes them only for their own device type (an instrument's answer may have left the word 0).
    void* const information = information_.Data();
    SetRecordU32(information, kRecordType, kDeviceTypeThermometer);
    SetRecordU32(limits_.Data(), kRecordType, kDeviceTypeThermometer);
    const uint16_t descriptionWidth = RecordU16(information, info::kDescriptionWidth);
    size_t descriptionLength = info::kDescriptionField - 1;
    if (descriptionWidth != 0) {
        descriptionLength = std::min<size_t>(descriptionLength, descriptionWidth);
    }
    const std::string& description = edtLoggerDescription->Text();
    descriptionLength = std::min(descriptionLength, description.size());
    auto* descriptionField = static_cast<uint8_t*>(information) + info::kDescription;
    std::memset(descriptionField, 0, info::kDescriptionField);
    std::memcpy(descriptionField, description.data(), descriptionLength);
    uint8_t informationFlags = RecordByte(information, info::kFlags);
    informationFlags = rbTimeClockMatchLocale->Checked() ? (informationFlags | kInformationSetClock)
                                                         : (informationFlags & ~kInformationSetClock);
    SetRecordByte(information, info::kFlags, informationFlags);

    SetRecordByte(settings_.Data(), settings::kFlags,
                  RecordByte(settings_.Data(), settings::kFlags) | kSettingsWritten);

    void* const display = display_.Data();
    const uint8_t adjustable = RecordByte(display, display::kAdjustable);
    if ((adjustable & kContrastAdjustable) != 0) {
        SetRecordDouble(display, display::kContrast, sldDisplayContrast->Position());
    }
    if ((adjustable & kBackLightAdjustable) != 0) {
        SetRecordDouble(
            display, display::kBackLight,
            InstrumentUnits(sldDisplayBackLight->Position(), RecordDouble(display, display::kBackLightStep)));
    }
    if ((adjustable & kAutoOffAdjustable) != 0) {
        SetRecordDouble(display, display::kAutoOff,
                        InstrumentUnits(sldDisplayAutoOff->Position(), RecordDouble(display, display::kAutoOffStep)));
    }
    SetRecordU16(display, display::kScale, scale_);

    uint8_t limitsFlags = RecordByte(limits_.Data(), limits::kFlags) & ~kLimitsDisplayBits;
    limitsFlags |= static_cast<uint8_t>(std::max(lucDateFormat->ItemIndex(), 0)) & kDateFormatBits;
    if (!cbxShowSeconds->Checked()) {
        limitsFlags |= kSecondsHidden;
    }
    if (cbx24HourTime->Checked()) {
        limitsFlags |= kTwentyFourHour;
    }
    if (cbx4DigitYears->Checked()) {
        limitsFlags |= kFourDigitYears;
    }
    if (cbxRechargeBattery->Checked()) {
        limitsFlags |= kRechargeBattery;
    }
    SetRecordByte(limits_.Data(), limits::kFlags, limitsFlags);

    entryCount_ = writer.EntryCount();
    userRecordCount_ = writer.UserCount();
    if (holder == nullptr || holder->Handle() == nullptr) {
        return true;
    }
    DeviceHandle* const handle = holder->Handle();
    bool handed =
        LibSetInfo(handle, information, settings_.Data(), nullptr, 0, nullptr, display, limits_.Data(), 0) != 0;
    handed = handed && LibSetExtendedInfo(handle, kGroupDeviceType, kDatabaseGroup, kDatabaseKind,
                                          writer.DatabaseData(), writer.DatabaseSize(), writer.EntryCount(), 0) != 0;
    handed = handed && LibSetExtendedInfo(handle, kGroupDeviceType, kUserGroup, kUserKind, writer.UserData(),
                                          writer.UserSize(), writer.UserCount(), 0) != 0;
    if (!handed) {
        static_cast<void>(ReportLibraryError(&mainForm_, holder, false));
    }
    return handed;
}

// --- Template files ---

bool TfrmDatabase::Save() {
    if (FileName().empty()) {
        return SaveAs();
    }
    return SaveToFile(FileName());
}

bool TfrmDatabase::SaveAs() {
    // A window that shows a file proposes that file; any other its caption as a name.
    std::string fileName = FileName();
    if (fileName.empty()) {
        fileName = fw::TextToUtf8(MakeFileNameSafe(Caption()));
    }
    const std::string filter =
        fw::Format(LoadResourceString(kTemplateFilter), {kTemplateExtension, kTemplateExtension});
    if (ShowSaveFileDialog(this, filter, fileName, kTemplateExtension) == 0 || fileName.empty()) {
        return false;
    }
    if (!SaveToFile(fileName)) {
        return false;
    }
    mainForm_.GetSettings().AddRecentFile(FileName());
    return true;
}

bool TfrmDatabase::TakeFocusedField() {
    const std::pair<widgets::TZivPictureField*, void (TfrmDatabase::*)(fw::Object*)> specs[] = {
        {edtProductLowerSpec, &TfrmDatabase::edtProductLowerSpecExit},
        {edtProductUpperSpec, &TfrmDatabase::edtProductUpperSpecExit},
        {edtLocationLowerSpec, &TfrmDatabase::edtLocationLowerSpecExit},
        {edtLocationUpperSpec, &TfrmDatabase::edtLocationUpperSpecExit},
    };
    for (const auto& [field, exit] : specs) {
        if (field->Focused()) {
            (this->*exit)(field);
        }
    }
    if (!nameEditActive_ || !EditNodeAlive()) {
        return true;
    }
    fw::TreeNode* node = editNode_;
    fw::Edit* edit = NameEditOf(node);
    if (edit == nullptr || !edit->Focused()) {
        return true;
    }
    ExitNameEdit(edit);
    if (nameEditActive_) {
        return false;
    }
    // The focus stays in the edit: what is typed next is the same node's name again.
    editNode_ = node;
    if (EditNodeAlive()) {
        BeginNameEdit(node);
    } else {
        editNode_ = nullptr;
    }
    return true;
}

bool TfrmDatabase::SaveToFile(const std::string& fileName) {
    // No library call may start inside another window's running device operation.
    if (mainForm_.BusyCount() != 0 || !holder_ || holder_->Handle() == nullptr || fileName.empty()) {
        return false;
    }
    if (!TakeFocusedField() || !ValidateSpecRange() || !CheckBlankNames(true) || !CheckPinCodes(true)) {
        return false;
    }
    if (!ConfirmOrphans()) {
        return false;
    }

    // A new database or template file is written from its own template; an instrument's database from a
    // template made from the window's device handle for this save only, which leaves that handle as it was.
    DeviceHandleHolder derived;
    DeviceHandleHolder* source = holder_.get();
    if (mode_ == EditorMode::kInstrument) {
        if (!HasDeriveTemplate()) {
            ShowMessage(kTaskNotSupported, fw::MB_OK | fw::MB_ICONERROR);
            return false;
        }
        {
            BusyScope busy(mainForm_);
            derived.Reset(LibDeriveTemplate(nullptr, holder_->Handle()));
        }
        if (derived.Handle() == nullptr) {
            static_cast<void>(ReportLibraryError(&mainForm_, holder_.get(), false));
            return false;
        }
        source = &derived;
    }
    if (!BuildTemplate(source)) {
        return false;
    }

    std::string path = WithTemplateExtension(fileName);
    SizedRecord<kSaveRecordSize> record;
    SetRecordU32(record.Data(), kSaveRecordKindOffset, kSaveDataFile);
    int32_t saved = 0;
    {
        BusyScope busy(mainForm_);
        saved = SaveReadingsFile(*source, path, nullptr, record.Data(), kTemplateExtension, scale_);
    }
    if (saved == 0) {
        static_cast<void>(ReportLibraryError(&mainForm_, source, false));
        return false;
    }

    // Only a written file renames the window. The file holds every change, an instrument's database's too:
    // the window is that file's from now on (its close asks to save to it), though it keeps its device handle
    // for a later upload.
    SetFileName(path);
    SetCaption(fw::TextFromUtf8(path));
    modified_ = false;
    return true;
}

// --- Uploads ---

bool TfrmDatabase::UploadToDevice() {
    // A file that may only be viewed is never written into an instrument; nothing is asked of it first.
    if (mode_ == EditorMode::kReadOnly || !holder_ || holder_->Handle() == nullptr || uploading_) {
        return false;
    }
    if (!TakeFocusedField() || !ValidateSpecRange() || !CheckBlankNames(false) || !ConfirmOrphans() ||
        !CheckPinCodes(false)) {
        return false;
    }

    TfrmMain& main = mainForm_;
    main.InitCallbackContext(kUploadProgressLevels, kCancelUploadQuestion);
    BusyScope busy(main);
    Flag uploading(uploading_);
    SetInDeviceOperation(true);
    struct DeviceOperationEnd {
        TfrmDatabase& form;
        ~DeviceOperationEnd() {
            form.mainForm_.EndProgressPlan();
            form.SetInDeviceOperation(false);
            ClearStatusText(form.mainForm_);
        }
    } end{*this};
    const auto failed = [&](const DeviceHandleHolder& holder) {
        static_cast<void>(ReportLibraryError(&main, &holder, false));
        return false;
    };

    if (mode_ == EditorMode::kTemplate) {
        if (!BuildTemplate(holder_.get())) {
            return false;
        }
        DeviceHandleHolder device(LibCreateDeviceEx(nullptr));
        if (device.Handle() == nullptr) {
            return false;
        }
        SizedRecord<kAboutRecordSize> before;
        if (!main.ConnectDevice(device, before.Data())) {
            return failed(device);
        }
        main.ExpectProgress(kTemplateUploadProgressLists);
        if (!main.LogOnToDevice(device, userName_, password_, privileges_, kUploadPrivilege) ||
            !main.SaveDeviceReadingsFirst(device) || !CheckDeviceCapacity(device)) {
            return false;
        }

        // The template selects the display values, the clock mode, the database and the users. Where the
        // library's own masks hold back what is selected (the scale and the option bit among the display
        // values; the blocks to apply), they are set too: the instrument is to hold what the window shows.
        SizedRecord<kTemplateInfoSize> information;
        SizedRecord<kTemplateExtraSize> extra;
        if (LibGetTemplateInfo(holder_->Handle(), kDeviceTypeThermometer, information.Data(), extra.Data()) == 0) {
            return failed(*holder_);
        }
        void* const info = information.Data();
        const uint16_t displaySelection = RecordU16(info, kDisplaySelectionOffset) | kDisplayValues;
        SetRecordU16(info, kDisplaySelectionOffset, displaySelection);
        SetRecordU16(info, kDisplayContentOffset, RecordU16(info, kDisplayContentOffset) | kDisplayValues);
        SetRecordU16(info, kClockSelectionOffset, RecordU16(info, kClockSelectionOffset) | kClockMode);
        SetRecordU16(info, kClockContentOffset, RecordU16(info, kClockContentOffset) | kClockMode);
        SetRecordU32(info, kBlocksPresentOffset, kDatabaseAndUserBlocks);
        SetRecordU32(info, kBlocksToApplyOffset, RecordU32(info, kBlocksToApplyOffset) | kDatabaseAndUserBlocks);
        if (LibSetTemplateInfo(holder_->Handle(), kDeviceTypeThermometer, info, extra.Data()) == 0) {
            return failed(*holder_);
        }

        if (LibApplyTemplate(device.Handle(), holder_->Handle(), info, extra.Data(), 1) == 0) {
            return failed(device);
        }
        // The database is in. An instrument that answers as another one now is told of.
        main.EndProgressPlan();
        SizedRecord<kAboutRecordSize> after;
        if (!main.IdentifyDeviceAgain(device, after.Data())) {
            static_cast<void>(ReportLibraryError(&main, &device, false));
        } else if (RecordText(after.Data(), kAboutSerialOffset, kAboutSerialWidth) !=
                   RecordText(before.Data(), kAboutSerialOffset, kAboutSerialWidth)) {
            ShowMessage(kInstrumentChanged, fw::MB_OK | fw::MB_ICONWARNING);
        }
        return true;
    }

    // The instrument's own database, through the window's device handle.
    DeviceHandleHolder& device = *holder_;
    DeviceHandle* const handle = device.Handle();
    SizedRecord<kAboutRecordSize> now;
    if (!main.ConnectDevice(device, now.Data())) {
        return failed(device);
    }
    // Another instrument on the line than the one the database came from: the library identifies it afresh.
    if (RecordText(now.Data(), kAboutSerialOffset, kAboutSerialWidth) !=
            RecordText(about_.Data(), kAboutSerialOffset, kAboutSerialWidth) &&
        !main.IdentifyDeviceAgain(device, now.Data())) {
        return failed(device);
    }
    main.ExpectProgress(kDirectUploadProgressLists);
    if (!main.LogOnToDevice(device, userName_, password_, privileges_, kUploadPrivilege) ||
        !main.SaveDeviceReadingsFirst(device) || !CheckDeviceCapacity(device)) {
        return false;
    }

    const bool wasModified = modified_;
    modified_ = false;
    if (!BuildTemplate(&device)) {
        modified_ = wasModified;
        return false;
    }
    // What BuildTemplate handed over goes to the instrument now.
    if (LibSetInfo(handle, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 1) == 0 ||
        LibSetExtendedInfo(handle, kGroupDeviceType, 0, 0, nullptr, 0, 0, 1) == 0) {
        modified_ = wasModified;
        return failed(device);
    }
    main.EndProgressPlan();
    SizedRecord<kAboutRecordSize> after;
    if (!main.IdentifyDeviceAgain(device, after.Data())) {
        static_cast<void>(ReportLibraryError(&main, &device, false));
    } else if (RecordText(after.Data(), kAboutSerialOffset, kAboutSerialWidth) != IdentityText()) {
        ShowMessage(kInstrumentChanged, fw::MB_OK | fw::MB_ICONWARNING);
    }
    return true;
}

} // namespace kx::app
