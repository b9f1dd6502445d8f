#pragma once

#include "app/ChildWindow.h"
#include "app/LibraryRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
class GlyphButton;
class Panel;
} // namespace kx::fw

namespace kx::widgets {
class TZivController;
class TZivDataReportView;
class TZivDataRvItem;
class TZivRvPrintDialog;
class TZivViewComboBox;
} // namespace kx::widgets

// The readings window: one set of readings of the handheld thermometer, downloaded from the attached
// instrument or loaded from a data file, shown in a report view with five views (ungrouped, and grouped by
// product, process/location, user and year:month). It copies rows as text, selects and inverts rows, prints,
// charts the grouped view (the graph window), and saves the readings as a data file or exports them.
namespace kx::app {

class DeviceHandleHolder;
class TfrmMain;

class TfrmData : public ChildWindow {
public:
    // Report view field indexes.
    static constexpr int32_t kFieldDate = 0;
    static constexpr int32_t kFieldProduct = 1;
    static constexpr int32_t kFieldLocation = 2;
    static constexpr int32_t kFieldUser = 3;
    static constexpr int32_t kFieldTemperature = 4;
    static constexpr int32_t kFieldOk = 5;
    static constexpr int32_t kFieldYearMonth = 6;
    static constexpr int32_t kFieldCorrectiveAction = 7;
    static constexpr int32_t kFieldCount = 8;

    // Builds the window and runs its opening (FormCreate): from FileName, or from the attached instrument
    // when it is empty. Opened() tells whether that succeeded; the maker frees a window that did not open.
    TfrmData(TfrmMain& mainForm, const std::string& fileName);
    ~TfrmData() override;

    // The maker of document kind 2, registered at start-up.
    static ChildWindow* Make(TfrmMain& mainForm, const std::string& path);

    // --- Commands of the main menu ---
    bool Save() override;
    bool SaveAs() override;
    void Print() override;
    void CopyToClipboard() override;
    void SelectAll() override;
    void InvertSelection() override;

    // The text Copy puts on the clipboard (empty when there are no rows).
    std::string CopyText();
    // Writes the readings to Path as save kind Kind (SaveKind); Path gets the kind's extension when it lacks
    // it. A data-file write sets the saved flag. False when the library failed (the error has been shown).
    bool WriteFile(std::string& path, uint32_t kind);
    // The file name Save As proposes for readings that are in no file yet: the caption without the characters
    // a file name cannot hold, with ".kxd" appended unless it ends so already.
    std::string ProposedFileName() const;

    // --- State ---
    bool Saved() const { return saved_; }
    uint32_t ReadingCount() const { return readingCount_; }
    // The information record's serial text (byte 52) and description text (byte 68).
    std::string SerialText() const;
    std::string DescriptionText() const;
    const SizedRecord<kInformationRecordSize>& InformationRecord() const { return information_; }
    // The graph windows made from this window are numbered from 1: answers the next number.
    int NextGraphNumber() { return ++graphCounter_; }

    // --- Components ---
    widgets::TZivController* ZivController1 = nullptr;
    fw::Panel* pnlTop = nullptr;
    widgets::TZivViewComboBox* ZivViewComboBox1 = nullptr;
    fw::GlyphButton* btnGraph = nullptr;
    widgets::TZivDataReportView* rpvVindalux = nullptr;
    widgets::TZivRvPrintDialog* rpdData = nullptr;

    // --- Opening steps (FormCreate) ---
    bool OpenSource();
    bool ReadDeviceInfo();
    // Sets the main window's progress plan of the download by the readings the settings record says the
    // instrument holds.
    void ExpectDownload();
    bool LoadDataFile();
    void FillReportView();

    // --- Graph and view selector ---
    void btnGraphClick(fw::Object* sender);
    void rpvVindaluxEnumerate(fw::Object* sender, widgets::TZivDataRvItem* item, bool& stop, void* userData);
    void ZivViewComboBox1Change(fw::Object* sender);
    // The report view made another view active: the Graph button is on exactly in the grouped views.
    void rpvVindaluxViewSelect(fw::Object* sender);

private:
    // Save As with the data file's type alone when DataFileOnly, else with the export types after it.
    bool SaveAsOfTypes(bool dataFileOnly);
    void BuildComponents();
    void FormCreate(fw::Object* sender);
    void FormCloseQuery(fw::Object* sender, bool& canClose);
    void FormClose(fw::Object* sender, fw::CloseAction& action);
    void FormDestroy(fw::Object* sender);
    // Leaves this window's state (maximized or normal) as the default of the next document windows.
    void RecordWindowState();

    TfrmMain& mainForm_;

    // Filled by the logon.
    std::string userName_;
    std::string password_;
    uint16_t userLevel_ = 0;

    std::unique_ptr<DeviceHandleHolder> holder_;

    // The records handed to the library.
    SizedRecord<kVersionRecordSize> version_;
    SizedRecord<kAboutRecordSize> about_;
    SizedRecord<kInformationRecordSize> information_;
    SizedRecord<kSettingsRecordSize> settings_;
    SizedRecord<kFileRecordSize> file_;
    SizedRecord<kDisplayRecordSize> display_;
    SizedRecord<kLimitsRecordSize> limits_;

    uint32_t readingCount_ = 0;
    std::vector<uint8_t> readingsBlock_;
    uint32_t group4Count_ = 0;

    int graphCounter_ = 0;
    bool closeConfirmed_ = false;
    bool saved_ = true;
};

} // namespace kx::app
