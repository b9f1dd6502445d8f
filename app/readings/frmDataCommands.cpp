// The readings window's commands of the main menu: Copy, Select All, Invert Selection, Print, and saving
// (Save, Save As and the write itself).

#include "app/binding/DeviceHandleHolder.h"
#include "app/binding/LibraryApi.h"
#include "app/binding/LibraryErrors.h"
#include "app/dialogs/FileDialogs.h"
#include "app/main/frmMain.h"
#include "app/readings/ReadingsBlock.h"
#include "app/readings/frmData.h"
#include "app/shared/AppGlobals.h"
#include "app/shared/AppSettings.h"
#include "app/widgets/reportview/ZivDataReportView.h"
#include "app/widgets/reportview/ZivRvPrintDialog.h"
#include "framework/Clipboard.h"
#include "framework/Format.h"
#include "framework/Printer.h"
#include "framework/Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace kx::app {

namespace {

// The data file's extension, without its dot.
constexpr const char* kDataFileExtension = "kxd";

// Fields of the save record an export fills: which data of the thermometer (2: its readings), the scale of the
// exported temperatures, and the report's language (9: English).
constexpr size_t kSaveRecordSelectionOffset = 12;
constexpr size_t kSaveRecordScaleOffset = 144;
constexpr size_t kSaveRecordLanguageOffset = 146;
constexpr uint32_t kExportReadings = 2;
constexpr uint16_t kReportLanguageEnglish = 9;

// The save kinds of the Save As dialog's file types, in the order of its filter.
constexpr std::array<uint32_t, 5> kKindOfFileType = {kSaveDataFile, kSaveCommaDelimited, kSaveSylk, kSaveTabDelimited,
                                                     kSaveFormattedText};

// The characters a file name may not hold where the readings are likely to be copied to.
constexpr std::string_view kNotInFileNames = "/:\\*?<>|\"";

bool EndsWithExtension(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() && name[name.size() - extension.size() - 1] == '.' &&
           fw::SameText(name.substr(name.size() - extension.size()), extension);
}

// The name with ".kxd" appended, unless it ends so already (letter case ignored).
std::string WithDataFileExtension(std::string name) {
    if (!EndsWithExtension(name, kDataFileExtension)) {
        name += '.';
        name += kDataFileExtension;
    }
    return name;
}

} // namespace

// --- Copy, Select All, Invert Selection, Print ---

std::string TfrmData::CopyText() {
    if (rpvVindalux == nullptr) {
        return {};
    }
    const widgets::TZivRVView* view = rpvVindalux->ActiveViewObject();
    if (view == nullptr || rpvVindalux->Items().Count() == 0) {
        return {};
    }
    // The columns the view shows, in its order: a column of no width (the year:month key the views keep for
    // grouping) shows nothing, and is left out.
    std::vector<int32_t> fields;
    for (int i = 0; i < view->ViewFields().GetCount(); ++i) {
        const widgets::TZivRvViewField* viewField = view->ViewFields().GetItem(i);
        const widgets::TZivRvField* field = viewField->Field();
        if (field != nullptr && viewField->GetWidth() > 0) {
            fields.push_back(field->FieldIndex());
        }
    }
    if (fields.empty()) {
        return {};
    }

    // The rows in the order the view shows them (its grouping and sort, rows of closed groups included): the
    // selected ones when some are selected, else all. Each field's text as the view gives it.
    std::vector<widgets::TZivDataRvItem*> rows;
    widgets::TZivDRVEnumEvent previous = rpvVindalux->OnEnumerate;
    rpvVindalux->OnEnumerate = [](fw::Object*, widgets::TZivDataRvItem* item, bool&, void* userData) {
        static_cast<std::vector<widgets::TZivDataRvItem*>*>(userData)->push_back(item);
    };
    try {
        if (rpvVindalux->SelectedRowCount() > 0) {
            rpvVindalux->EnumerateSelected(&rows);
        } else {
            rpvVindalux->Enumerate(&rows);
        }
    } catch (...) {
        rpvVindalux->OnEnumerate = std::move(previous);
        throw;
    }
    rpvVindalux->OnEnumerate = std::move(previous);

    // Every piece first, so that the text is built in one buffer of exactly its size: a piece and its
    // separator at a time.
    std::vector<std::string> pieces;
    pieces.reserve(fields.size() * (rows.size() + 1));
    size_t size = 0;
    for (const int32_t field : fields) {
        pieces.push_back(rpvVindalux->GetField(field)->Caption());
        size += pieces.back().size() + 1;
    }
    for (widgets::TZivDataRvItem* item : rows) {
        for (const int32_t field : fields) {
            pieces.push_back(rpvVindalux->GetFieldAsString(item, field));
            size += pieces.back().size() + 1;
        }
    }

    // Fields end with a tab, lines with a line feed; the last line has none.
    std::string text;
    text.reserve(size - 1);
    for (size_t i = 0; i < pieces.size(); ++i) {
        text += pieces[i];
        if (i + 1 == pieces.size()) {
            break;
        }
        text += (i + 1) % fields.size() == 0 ? '\n' : '\t';
    }
    return text;
}

void TfrmData::CopyToClipboard() {
    if (!fw::ClipboardAvailable()) {
        return;
    }
    const std::string text = CopyText();
    if (!text.empty()) {
        fw::SetClipboardText(text);
    }
}

void TfrmData::SelectAll() {
    if (rpvVindalux == nullptr) {
        return;
    }
    rpvVindalux->SelectAll(true);
    rpvVindalux->Repaint();
}

void TfrmData::InvertSelection() {
    if (rpvVindalux == nullptr) {
        return;
    }
    rpvVindalux->InvertSelection();
    rpvVindalux->Repaint();
}

void TfrmData::Print() {
    if (rpdData == nullptr || rpvVindalux == nullptr) {
        return;
    }
    if (rpdData->ReportView() != rpvVindalux) {
        rpdData->SetReportView(rpvVindalux);
    }
    // The job (and a PDF file it goes to) is named after the window.
    fw::GetPrinter().SetTitle(Caption());
    rpdData->Execute();
}

// --- Saving ---

std::string TfrmData::ProposedFileName() const {
    const std::string_view caption = Caption();
    std::string name;
    name.reserve(caption.size() + 4);
    for (const char c : caption) {
        if (kNotInFileNames.find(c) == std::string_view::npos) {
            name += c;
        }
    }
    return WithDataFileExtension(std::move(name));
}

// Save and Save As answer true only when the readings went to a data file that the window now shows: an export
// is a report of the readings that the program cannot load back, so it neither saves the window nor enters the
// recent files, and a close that asked for a save stays refused after one.
bool TfrmData::Save() {
    // A close of this window may ask for a save while another window's device operation runs: no library
    // call may start inside the running one, so the save (and the close) waits, and the user is told.
    if (mainForm_.BusyCount() != 0) {
        TellWindowStaysWhileBusy();
        return false;
    }
    if (FileName().empty()) {
        return SaveAs();
    }
    SetCaption(fw::TextFromUtf8(FileName()));
    std::string path = FileName();
    if (!WriteFile(path, kSaveDataFile)) {
        return false;
    }
    // A file opened under another extension is written with the data file's one added: the window now shows
    // the file that holds its readings.
    if (path != FileName()) {
        SetFileName(path);
        SetCaption(fw::TextFromUtf8(path));
    }
    return true;
}

bool TfrmData::SaveAs() {
    return SaveAsOfTypes(false);
}

bool TfrmData::SaveAsOfTypes(bool dataFileOnly) {
    if (mainForm_.BusyCount() != 0) {
        TellWindowStaysWhileBusy();
        return false;
    }
    std::string filter = fw::Format(LoadResourceString(1104), {kDataFileExtension, kDataFileExtension});
    if (!dataFileOnly) {
        filter += "|" + LoadResourceString(1107) + "|" + LoadResourceString(1108) + "|" + LoadResourceString(1109) +
                  "|" + LoadResourceString(1110);
    }
    // A window that shows a file proposes that file, under its own name as the system spells it (the caption
    // holds it in the program's code page, which may lack some of its characters); any other window proposes
    // its caption as a name.
    std::string fileName;
    if (FileName().empty()) {
        fileName = fw::TextToUtf8(ProposedFileName());
    } else {
        fileName = WithDataFileExtension(FileName());
    }
    const int fileType = ShowSaveFileDialog(this, filter, fileName, kDataFileExtension);
    if (fileType < 1 || fileType > static_cast<int>(kKindOfFileType.size())) {
        return false;
    }
    const uint32_t kind = kKindOfFileType[static_cast<size_t>(fileType) - 1];
    if (!WriteFile(fileName, kind)) {
        return false;
    }
    if (kind != kSaveDataFile) {
        // An export is a report of the readings, not the window's file: the window keeps its name.
        return false;
    }
    SetFileName(fileName);
    SetCaption(fw::TextFromUtf8(fileName));
    return true;
}

bool TfrmData::WriteFile(std::string& path, uint32_t kind) {
    if (!holder_) {
        return false;
    }
    const uint16_t settingsScale = mainForm_.GetSettings().TemperatureScale();
    SizedRecord<kSaveRecordSize> record;
    SetRecordU32(record.Data(), kSaveRecordKindOffset, kind);
    if (kind != kSaveDataFile) {
        // Exports write the temperatures in the scale the readings were taken in (the first reading tells),
        // or in the user's scale when there are none.
        const std::vector<ReadingRow> first =
            DecodeReadingsBlock(readingsBlock_.data(), readingsBlock_.size(), std::min<uint32_t>(readingCount_, 1));
        SetRecordU32(record.Data(), kSaveRecordSelectionOffset, kExportReadings);
        SetRecordU16(record.Data(), kSaveRecordScaleOffset, first.empty() ? settingsScale : first.front().scale);
        SetRecordU16(record.Data(), kSaveRecordLanguageOffset, kReportLanguageEnglish);
    }
    const char* const extension = kind == kSaveDataFile ? kDataFileExtension : nullptr;
    if (SaveReadingsFile(*holder_, path, "", record.Data(), extension, settingsScale) == 0) {
        static_cast<void>(ReportLibraryError(&mainForm_, holder_.get(), false));
        return false;
    }
    if (kind == kSaveDataFile) {
        saved_ = true;
    }
    return true;
}

} // namespace kx::app
