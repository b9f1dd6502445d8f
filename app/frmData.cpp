#include "app/frmData.h"

#include "app/AppGlobals.h"
#include "app/AppSettings.h"
#include "app/DeviceHandleHolder.h"
#include "app/LibraryApi.h"
#include "app/LibraryErrors.h"
#include "app/ReadingsBlock.h"
#include "app/frmMain.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvComboBoxes.h"
#include "app/widgets/reportview/ZivRvOptions.h"
#include "app/widgets/reportview/ZivRvPrintDialog.h"
#include "framework/Application.h"
#include "framework/ControlPlacement.h"
#include "framework/DateTime.h"
#include "framework/Font.h"
#include "framework/Format.h"
#include "framework/GlyphButton.h"
#include "framework/Panel.h"
#include "framework/Text.h"

#include <array>
#include <cstdio>

namespace kx::app {

namespace {

// The second u32 of the information record and of the 40-byte record: the device type they describe.
constexpr size_t kRecordDeviceTypeOffset = 4;

// The information record's texts that name the unit: serial and description.
constexpr size_t kInformationSerialOffset = 52;
constexpr size_t kInformationSerialWidth = 16;
constexpr size_t kInformationDescriptionOffset = 68;
constexpr size_t kInformationDescriptionWidth = 128;

// Extended information groups of the download: group 4 (fetched and let go) and the readings.
constexpr uint32_t kGroupFour = 4;
constexpr uint32_t kGroupFourKind = 1;
constexpr uint32_t kReadingsGroup = 2;
constexpr uint32_t kReadingsKind = 2;

// The logon mode of a readings download.
constexpr uint16_t kReadingsLogonMode = 2;

// The lists of blocks a download reads once its instrument is found, besides the readings themselves, as the
// library announces them: a logon without the dialog (the main window adds a dialog's rounds), the version,
// about and information records and the two groups. The readings are read once and announced three times: read,
// and handed out for the readings group's size and then its content. The bar's levels are all those lists and
// the level before them.
constexpr uint32_t kDownloadProgressLists = 29;
constexpr uint32_t kDownloadReadingsLists = 3;
constexpr uint32_t kDownloadProgressLevels = kDownloadProgressLists + kDownloadReadingsLists + 1;
constexpr uint32_t kCancelDownloadQuestion = 1212;

// The window's first size: wide enough for the columns of every view at their default widths (780 pixels)
// with the frame, the report view's edge and its scroll bar.
constexpr int kClientWidth = 830;
constexpr int kClientHeight = 400;
constexpr int kTopPanelHeight = 33;
// The date and time of a reading: the regional short date, a blank and the regional long time.
constexpr const char* kDateTimeFormat = "ddddd tt";

struct FieldSpec {
    const char* name;
    const char* caption;
    widgets::TZivDRDataType type;
    int32_t width; // -1: the field's own default
    widgets::TAlignment alignment;
};

using enum widgets::TZivDRDataType;
const std::array<FieldSpec, TfrmData::kFieldCount> kFields{{
    {"fldDate", "Date / Time", dtDateTime, 120, widgets::TAlignment::taLeftJustify},
    {"fldProduct", "Product", dtString, 120, widgets::TAlignment::taLeftJustify},
    {"fldLocation", "Process/Location", dtString, 120, widgets::TAlignment::taLeftJustify},
    {"fldUser", "User", dtString, 120, widgets::TAlignment::taLeftJustify},
    // Wide enough for "(°F) Temperature" with the sort mark beside it.
    {"fldTemperature", "Temperature ", dtFloat, 130, widgets::TAlignment::taLeftJustify},
    {"fldOK", "OK ?", dtString, -1, widgets::TAlignment::taCenter},
    {"fldYearMonth", "", dtString, 0, widgets::TAlignment::taLeftJustify},
    {"fldCorrectiveAction", "Corrective Action", dtString, 120, widgets::TAlignment::taLeftJustify},
}};

struct ViewSpec {
    const char* name;
    const char* title;
    std::array<int32_t, 8> fields; // -1 ends a shorter list
};

constexpr int kViewCount = 5;
const std::array<ViewSpec, kViewCount> kViews{{
    {"rvwDefault",
     "View ungrouped",
     {TfrmData::kFieldDate, TfrmData::kFieldProduct, TfrmData::kFieldLocation, TfrmData::kFieldUser,
      TfrmData::kFieldTemperature, TfrmData::kFieldOk, TfrmData::kFieldCorrectiveAction, -1}},
    {"rvwProduct",
     "Group by Product",
     {TfrmData::kFieldProduct, TfrmData::kFieldLocation, TfrmData::kFieldUser, TfrmData::kFieldDate,
      TfrmData::kFieldTemperature, TfrmData::kFieldOk, TfrmData::kFieldCorrectiveAction, -1}},
    {"rvwLocation",
     "Group by Process/Location",
     {TfrmData::kFieldLocation, TfrmData::kFieldProduct, TfrmData::kFieldUser, TfrmData::kFieldDate,
      TfrmData::kFieldTemperature, TfrmData::kFieldOk, TfrmData::kFieldCorrectiveAction, -1}},
    {"rvwUser",
     "Group by User",
     {TfrmData::kFieldUser, TfrmData::kFieldProduct, TfrmData::kFieldLocation, TfrmData::kFieldDate,
      TfrmData::kFieldTemperature, TfrmData::kFieldOk, TfrmData::kFieldCorrectiveAction, -1}},
    {"rvwYearMonth",
     "Group by Year:Month",
     {TfrmData::kFieldYearMonth, TfrmData::kFieldDate, TfrmData::kFieldProduct, TfrmData::kFieldLocation,
      TfrmData::kFieldUser, TfrmData::kFieldTemperature, TfrmData::kFieldOk, TfrmData::kFieldCorrectiveAction}},
}};

} // namespace

TfrmData::TfrmData(TfrmMain& mainForm, const std::string& fileName)
    : ChildWindow(&mainForm, ChildWindowClass::kReadings), mainForm_(mainForm) {
    SetFileName(fileName);
    BeginLoading();
    SetUniqueName("frmData");
    try {
        BuildComponents();
    } catch (...) {
        EndLoading();
        throw;
    }
    EndLoading();
    // Hooked once the components are in place: a failure while they are made never reaches a handler of
    // this half-made window.
    OnCreate = [this](fw::Object* sender) { FormCreate(sender); };
    OnCloseQuery = [this](fw::Object* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](fw::Object* sender, fw::CloseAction& action) { FormClose(sender, action); };
    OnDestroy = [this](fw::Object* sender) { FormDestroy(sender); };
    DoCreate();
}

TfrmData::~TfrmData() {
    DoDestroy();
}

ChildWindow* TfrmData::Make(TfrmMain& mainForm, const std::string& path) {
    return new TfrmData(mainForm, path);
}

std::string TfrmData::SerialText() const {
    return RecordText(information_.Data(), kInformationSerialOffset, kInformationSerialWidth);
}

std::string TfrmData::DescriptionText() const {
    return RecordText(information_.Data(), kInformationDescriptionOffset, kInformationDescriptionWidth);
}

void TfrmData::BuildComponents() {
    SetBounds(Left(), Top(), kClientWidth, kClientHeight);

    // The entry controls of the form (the view combo box) share its controller.
    ZivController1 = fw::Create<widgets::TZivController>(this);
    ZivController1->SetName("ZivController1");

    pnlTop = fw::Create<fw::Panel>(this);
    pnlTop->SetName("pnlTop");
    pnlTop->SetParent(this);
    pnlTop->SetAlign(fw::Align::alTop);
    pnlTop->SetHeight(kTopPanelHeight);
    pnlTop->SetCaption("");

    rpvVindalux = fw::Create<widgets::TZivDataReportView>(this);
    rpvVindalux->SetName("rpvVindalux");
    rpvVindalux->SetParent(this);
    rpvVindalux->SetAlign(fw::Align::alClient);
    rpvVindalux->SetMultiSelect(true);
    rpvVindalux->SetHideSelection(false);
    rpvVindalux->SetKeySearch(false);
    rpvVindalux->SetKeyTimeout(1000);
    rpvVindalux->Options().SetListRowHeight(16);
    rpvVindalux->SetGridLines(widgets::TZivRVGridLines::glNone);

    widgets::TZivRvPrintProps& print = rpvVindalux->PrinterProperties();
    print.PrintFont().SetName("Arial");
    print.PrintFont().SetHeight(13);
    print.SetAutoScaleColumns(true);
    print.SetPrintGridLines(false);
    print.SetPrintHeaderLines(0);
    print.SetPrintFooterLines(0);

    for (int32_t index = 0; index < kFieldCount; ++index) {
        const FieldSpec& spec = kFields[static_cast<size_t>(index)];
        auto* field = static_cast<widgets::TZivDataRvField*>(rpvVindalux->Fields().Add());
        field->SetName(spec.name);
        field->SetCaption(spec.caption);
        field->SetDataType(spec.type);
        field->SetAlignment(spec.alignment);
        if (spec.width >= 0) {
            field->SetDefaultWidth(spec.width);
        }
        if (index == kFieldYearMonth) {
            field->SetDefaultPrintWidth(0);
        }
        if (index == kFieldTemperature) {
            field->SetFormat("###0.0");
        }
        if (index == kFieldDate) {
            // A reading's moment: the short date and the long time, the time also at midnight (the default
            // format leaves a time of 0:00:00 out, and a reading would then look as if it had none).
            field->SetFormat(kDateTimeFormat);
        }
    }

    for (int viewIndex = 0; viewIndex < kViewCount; ++viewIndex) {
        const ViewSpec& spec = kViews[static_cast<size_t>(viewIndex)];
        const bool grouped = viewIndex != 0;
        widgets::TZivRVView* view = rpvVindalux->Views().Add();
        view->SetName(spec.name);
        view->SetTitle(spec.title);
        view->SetShowGroupCounts(grouped);
        for (size_t position = 0; position < spec.fields.size() && spec.fields[position] >= 0; ++position) {
            const int32_t fieldIndex = spec.fields[position];
            const std::string fieldName = kFields[static_cast<size_t>(fieldIndex)].name;
            widgets::TZivRvViewField* viewField = view->ViewFields().Add();
            // View-field names are unique in the form: the view's name and the field's name without "fld".
            viewField->SetName(std::string(spec.name) + fieldName.substr(3));
            viewField->SetFieldName(fieldName);
            viewField->SetGroupBy(grouped && position == 0);
            viewField->SetPrintWidth(fieldIndex == kFieldYearMonth ? 0 : 1440);
            if (fieldIndex == kFieldYearMonth) {
                viewField->SetAllowResize(false);
            }
        }
    }
    rpvVindalux->SetActiveView(kViews[0].name);

    ZivViewComboBox1 = fw::PlaceControl<widgets::TZivViewComboBox>(this, pnlTop, "ZivViewComboBox1", 8, 6, 200, 21);
    ZivViewComboBox1->SetReportView(rpvVindalux);
    ZivViewComboBox1->OnChange = [this](fw::Object* sender) { ZivViewComboBox1Change(sender); };

    btnGraph = fw::PlaceControl<fw::GlyphButton>(this, pnlTop, "btnGraph", 216, 4, 75, 25);
    btnGraph->SetCaption("Graph");
    btnGraph->SetEnabled(false);
    btnGraph->OnClick = [this](fw::Object* sender) { btnGraphClick(sender); };
    // The button follows the active view however it becomes active: the selector's choice from the mouse or
    // the keyboard, or the program's.
    rpvVindalux->OnViewSelect = [this](fw::Object* sender) { rpvVindaluxViewSelect(sender); };

    rpdData = fw::Create<widgets::TZivRvPrintDialog>(this);
    rpdData->SetName("rpdData");
    rpdData->SetCaption("Print");
    rpdData->SetDefaultOrientation(fw::PrinterOrientation::poPortrait);
    rpdData->SetReportView(rpvVindalux);
}

void TfrmData::FormCreate(fw::Object*) {
    SetOpening(true);
    SetOpened(OpenSource());
    SetOpening(false);
}

bool TfrmData::OpenSource() {
    holder_ = std::make_unique<DeviceHandleHolder>(LibCreateDeviceEx(nullptr));
    if (holder_->Handle() == nullptr) {
        return false;
    }
    SetRecordU32(information_.Data(), kRecordDeviceTypeOffset, kDeviceTypeThermometer);
    SetRecordU32(limits_.Data(), kRecordDeviceTypeOffset, kDeviceTypeThermometer);

    if (!FileName().empty()) {
        return LoadDataFile() && ReadDeviceInfo();
    }

    SetInDeviceOperation(true);
    mainForm_.InitCallbackContext(kDownloadProgressLevels, kCancelDownloadQuestion);
    bool opened = false;
    if (!mainForm_.ConnectDevice(*holder_, about_.Data(), settings_.Data())) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
    } else {
        ExpectDownload();
        if (mainForm_.LogOnToDevice(*holder_, userName_, password_, userLevel_, kReadingsLogonMode)) {
            opened = ReadDeviceInfo();
        }
    }
    mainForm_.EndProgressPlan();
    SetInDeviceOperation(false);
    if (opened) {
        // Readings fresh from the instrument are not in any file yet.
        saved_ = false;
    }
    return opened;
}

void TfrmData::ExpectDownload() {
    // The readings the instrument holds, and the size of one in its memory: the download's one large transfer.
    const void* memory = settings_.Data();
    const uint64_t area = RecordU32(memory, kSettingsReadingsAreaOffset);
    const uint64_t capacity = RecordU32(memory, kSettingsReadingCapacityOffset);
    const uint64_t readings = RecordU32(memory, kSettingsReadingCountOffset);
    mainForm_.ExpectProgress(kDownloadProgressLists, capacity == 0 ? 0 : readings * area / capacity);
}

bool TfrmData::LoadDataFile() {
    SizedRecord<kFileAttributesSize> attributes;
    const std::string& path = FileName();
    if (LibGetFileAttributes(holder_->Handle(), path.c_str(), attributes.Data()) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    if (FileKindRecognition(RecordU32(attributes.Data(), kFileAttributesKindOffset)) != kFileKindRecognised) {
        return false;
    }
    SetCaption(fw::TextFromUtf8(path));
    if (LibLoadFile(holder_->Handle(), path.c_str(), "", 0) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    return true;
}

bool TfrmData::ReadDeviceInfo() {
    DeviceHandle* const handle = holder_->Handle();
    if (LibGetVersionInfo(handle, version_.Data()) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    const uint32_t deviceType = RecordU32(version_.Data(), kVersionDeviceTypeOffset);
    if (deviceType != kDeviceTypeThermometer) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08X", deviceType);
        fw::MessageBox(fw::Format(LoadResourceString(1801), {std::string(hex)}), LoadResourceString(1901),
                       fw::MB_OK | fw::MB_ICONERROR);
        return false;
    }
    if (LibGetAboutInfo(handle, about_.Data(), 0) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }
    if (LibGetInfo(handle, information_.Data(), settings_.Data(), file_.Data(), 0, nullptr, display_.Data(),
                   limits_.Data(), 0) == 0) {
        (void)ReportLibraryError(&mainForm_, holder_.get(), false);
        return false;
    }

    std::vector<uint8_t> groupFour;
    if (!GetExtendedInfoBlock(mainForm_, *holder_, kGroupFour, kGroupFourKind, groupFour, group4Count_)) {
        return false;
    }
    groupFour.clear();
    groupFour.shrink_to_fit();

    if (!GetExtendedInfoBlock(mainForm_, *holder_, kReadingsGroup, kReadingsKind, readingsBlock_, readingCount_)) {
        readingsBlock_.clear();
        readingCount_ = 0;
        return false;
    }
    if (readingCount_ == 0) {
        SetHoldsNoReadings(true);
        return false;
    }
    FillReportView();
    return true;
}

void TfrmData::FillReportView() {
    if (readingsBlock_.empty()) {
        return;
    }
    const std::vector<ReadingRow> rows =
        DecodeReadingsBlock(readingsBlock_.data(), readingsBlock_.size(), readingCount_);

    if (!rows.empty()) {
        for (int i = 0; i < rpvVindalux->Fields().GetCount(); ++i) {
            widgets::TZivRvField* field = rpvVindalux->Fields().GetItem(i);
            if (field->Name() == "fldTemperature") {
                field->SetCaption(fw::Format(LoadResourceString(1911), {TemperatureUnitText(rows.front().scale)}));
                break;
            }
        }
    }
    const std::string low = LoadResourceString(1241);
    const std::string high = LoadResourceString(1242);
    const std::string ok = LoadResourceString(1243);

    rpvVindalux->BeginUpdate();
    try {
        for (const ReadingRow& row : rows) {
            widgets::TZivDataRvItem* item = rpvVindalux->Items().Add();
            item->SetAsDateTime(kFieldDate, row.time);
            item->SetAsString(kFieldProduct, row.product);
            item->SetAsString(kFieldLocation, row.location);
            item->SetAsString(kFieldUser, row.user);
            item->SetAsFloat(kFieldTemperature, row.temperature);
            item->SetAsString(kFieldOk, ReadingLevelText(row.flags, low, high, ok));
            // A reading whose date does not encode shows no date, and falls in no year:month group either
            // (the zero date-time would read "1899:12").
            item->SetAsString(kFieldYearMonth, row.time >= 1.0 ? fw::FormatDateTime("yyyy\":\"mm", row.time) : "");
            item->SetAsString(kFieldCorrectiveAction, row.correctiveAction);
        }
    } catch (...) {
        rpvVindalux->EndUpdate();
        throw;
    }
    rpvVindalux->EndUpdate();

    if (FileName().empty()) {
        std::string caption = SerialText();
        const std::string description = DescriptionText();
        if (!description.empty()) {
            caption += ' ';
            caption += description;
        }
        SetCaption(caption);
    }
}

void TfrmData::FormCloseQuery(fw::Object*, bool& canClose) {
    if (closeConfirmed_ || saved_) {
        canClose = true;
        return;
    }
    switch (fw::MessageBox(fw::Format(LoadResourceString(1112), {Caption()}), LoadResourceString(1901),
                           fw::MB_YESNOCANCEL | fw::MB_ICONQUESTION)) {
    case fw::IDYES:
        // Only a data file keeps the readings for the program: the question offers that type alone (an export
        // would be written and the window would stay with its readings still unsaved, without a word why).
        canClose = FileName().empty() ? SaveAsOfTypes(true) : Save();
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

void TfrmData::RecordWindowState() {
    mainForm_.GetSettings().SetDefaultChildState(static_cast<uint8_t>(
        GetWindowState() == fw::WindowState::wsMaximized ? fw::WindowState::wsMaximized : fw::WindowState::wsNormal));
}

void TfrmData::FormClose(fw::Object*, fw::CloseAction& action) {
    action = fw::CloseAction::caFree;
    if (!Opening()) {
        RecordWindowState();
    }
}

void TfrmData::FormDestroy(fw::Object*) {
    // A window freed without being closed (the program ends and the main window frees its children) leaves
    // its state for the next start as a close would. A window freed only as its owner goes (marked destroying)
    // touches the main window no more: its settings are gone by then.
    if (Opened() && !Opening() && !Destroying()) {
        RecordWindowState();
    }
    if (rpvVindalux != nullptr) {
        rpvVindalux->OnViewSelect = nullptr;
    }
    readingsBlock_.clear();
    readingsBlock_.shrink_to_fit();
    readingCount_ = 0;
    holder_.reset();
}

} // namespace kx::app
