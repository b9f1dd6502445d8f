#pragma once

#include "app/ChildWindow.h"
#include "app/DatabaseGroups.h"
#include "app/DatabaseModel.h"
#include "app/LibraryRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kx::fw {
class ButtonBar;
class ButtonBarPage;
class CheckBox;
class ComboBox;
class Edit;
class GroupBox;
class Label;
class Panel;
class RadioButton;
class SpeedButton;
class Timer;
class TreeNode;
class TreeView;
} // namespace kx::fw

namespace kx::widgets {
class TZivCheckList;
class TZivController;
class TZivPictureField;
class TZivSlider;
} // namespace kx::widgets

// The database editor: one database of the handheld thermometer (its products, processes/locations, the
// pairs of the two with their specifications, alarms, reading delay and corrective actions, the corrective
// actions themselves, the users, and the instrument's settings), loaded from the attached instrument, from a
// template file or new from the library's defaults, checked, and saved to a template file or uploaded.
//
// The pairs are shown twice: in the product tree (products, their processes/locations below them) and in the
// process/location tree (the other way round). The two child nodes of one pair share one DatabaseEntry,
// which the window owns; a top node without children is a product or process/location without a partner.
namespace kx::app {

class DeviceHandleHolder;
class TfrmMain;

// Where the database came from: the attached instrument (through a device handle), a new database or a
// template file (a library template), or a file that may only be viewed.
enum class EditorMode : uint8_t { kInstrument = 0, kTemplate = 1, kReadOnly = 2 };

// Tags of the pages.
constexpr int kPageProducts = 1;
constexpr int kPageLocations = 2;
constexpr int kPageUsers = 3;
constexpr int kPageSettings = 4;
constexpr int kPageCorrectiveActions = 5;

class TfrmDatabase : public ChildWindow {
public:
    // The window's size at design, which is also the smallest it is shown at.
    static constexpr int kMinimumWidth = 530;
    static constexpr int kMinimumHeight = 440;

    // A new database (IsNew: mode 1) or the attached instrument's (mode 0).
    TfrmDatabase(TfrmMain& mainForm, bool isNew);
    // A template or data file (mode 1; an empty name: mode 0).
    TfrmDatabase(TfrmMain& mainForm, const std::string& fileName);
    ~TfrmDatabase() override;

    // --- Loading (frmDatabaseLoad.cpp) ---
    // Gets the database from its source into the trees and the Settings page; false when a step failed.
    bool OpenDatabase();
    bool ReadDeviceInfo();
    bool LoadTemplateFile();
    // Reads a group of the window's handle (size, then fill): false when it failed (reported).
    bool ReadDatabaseGroup(DatabaseGroupView& group, uint32_t& count);
    bool ReadUserGroup(std::vector<DatabaseUser>& users, uint32_t& count);
    // Fills the trees from the groups (either may be absent), then sorts them and clears the modified flag.
    void BuildTrees(const DatabaseGroupView* database, const std::vector<DatabaseUser>* users);

    // --- Showing (frmDatabaseShow.cpp) ---
    void ShowDeviceSettings();
    void SetSpecRanges();
    void ShowProductDetails();
    void ShowLocationDetails();
    void ShowUserDetails();
    void ShowCorrectiveActionDetails();
    // The unit text of a scale ("°C", "°F").
    static std::string UnitText(uint16_t scale);

    // --- Checks (frmDatabaseChecks.cpp) ---
    bool ValidateSpecRange();
    bool CheckPinCodes(bool forSaving);
    bool CollectOrphanNames(std::string& names);
    // The orphan warning (1883 or 1884 with 1881) when items would be lost: true when the save or upload may
    // go on.
    bool ConfirmOrphans();
    bool CheckDeviceCapacity(DeviceHandleHolder& device);
    bool CheckNameLengths(DeviceHandleHolder& device, std::string& message);

    // --- Saving and uploading (frmDatabaseSave.cpp) ---
    bool BuildTemplate(DeviceHandleHolder* holder);
    bool Save() override;
    bool SaveAs() override;
    // Steps of a save to a named file: the checks, the template and the library's save. True when written.
    bool SaveToFile(const std::string& fileName);
    bool UploadToDevice();
    void Upload() override { (void)UploadToDevice(); }

    // --- Adding and deleting (frmDatabaseItems.cpp) ---
    void NewProduct();
    void NewLocation();
    void NewUser();
    void NewCorrectiveAction();
    void DeleteSelected();
    // Defaults of a new pair from the settings and the instrument's limits.
    void InitNewItemSpecs(DatabaseEntry& entry);
    void ApplySortOrder(bool manual);
    void SortTrees();
    void UpdateProductButtons();
    void UpdateLocationButtons();
    void FillCorrectiveActionList();
    // Starts the name edit of a new or selected node (the window's editing fills it in; until then it only
    // selects the node).
    virtual void StartNameEdit(fw::TreeNode* node);
    // The active page's tag (kPage...).
    int ActivePageTag() const;

    // --- State ---
    EditorMode Mode() const { return mode_; }
    bool Modified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }
    bool LocationFirst() const { return locationFirst_; }
    bool ManualOrder() const { return manualOrder_; }
    uint32_t CapabilityFlags() const { return capabilityFlags_; }
    uint16_t Scale() const { return scale_; }
    double SpecLow() const { return specLow_; }
    double SpecHigh() const { return specHigh_; }
    uint16_t ProductCount() const { return productCount_; }
    uint16_t LocationCount() const { return locationCount_; }
    uint16_t UserCount() const { return userCount_; }
    uint32_t EntryCount() const { return entryCount_; }
    uint32_t UserRecordCount() const { return userRecordCount_; }
    uint16_t LocationNameWidth() const { return locationNameWidth_; }
    uint16_t ProductNameWidth() const { return productNameWidth_; }
    const std::string& LoggedOnUserName() const { return userName_; }
    uint16_t LoggedOnUserNumber() const { return userNumber_; }
    DeviceHandleHolder* Holder() const { return holder_.get(); }
    // The instrument's identity text of the information record (serial number text at byte 52).
    std::string IdentityText() const;

    // The records read at opening.
    SizedRecord<kVersionRecordSize> version_;
    SizedRecord<kAboutRecordSize> about_;
    SizedRecord<kInformationRecordSize> information_;
    SizedRecord<kSettingsRecordSize> settings_;
    SizedRecord<kFileRecordSize> file_;
    SizedRecord<kChannelRecordSize> channels_;
    SizedRecord<kDisplayRecordSize> display_;
    SizedRecord<kLimitsRecordSize> limits_;

    // --- Components ---
    widgets::TZivController* ZivController1 = nullptr;
    fw::Timer* TimerDrag = nullptr;
    fw::ButtonBar* btbDatabase = nullptr;
    fw::ButtonBarPage* bpgProduct = nullptr;
    fw::ButtonBarPage* bpgLocation = nullptr;
    fw::ButtonBarPage* bpgUser = nullptr;
    fw::ButtonBarPage* bpgLoggerSettings = nullptr;
    fw::ButtonBarPage* bpgCorrectiveActions = nullptr;

    // Products page.
    fw::Panel* pnlTBProducts = nullptr;
    fw::SpeedButton* btnProductFirst = nullptr;
    fw::CheckBox* cbxProductManualOrder = nullptr;
    fw::SpeedButton* btnProductUp = nullptr;
    fw::SpeedButton* btnProductDown = nullptr;
    fw::Panel* pnlProductInfo = nullptr;
    fw::Label* lblProduct = nullptr;
    fw::Edit* edtProductName = nullptr;
    fw::Label* lblProductLocation = nullptr;
    fw::Edit* edtProductLocationName = nullptr;
    fw::Label* lblProductSpecs = nullptr;
    widgets::TZivPictureField* edtProductLowerSpec = nullptr;
    fw::Label* lblProductLowerSpecUnit = nullptr;
    widgets::TZivPictureField* edtProductUpperSpec = nullptr;
    fw::Label* lblProductUpperSpecUnit = nullptr;
    fw::Label* lblProductAlarms = nullptr;
    fw::CheckBox* cbxProductLowerSpecAlarm = nullptr;
    fw::CheckBox* cbxProductUpperSpecAlarm = nullptr;
    fw::Label* lblProductReadingDelay = nullptr;
    widgets::TZivPictureField* edtProductReadingDelay = nullptr;
    fw::Label* lblProductSeconds = nullptr;
    fw::Label* lblProductCorrectiveActions = nullptr;
    widgets::TZivCheckList* lcbProductCorrectiveActions = nullptr;
    fw::TreeView* trvProduct = nullptr;

    // Processes/Locations page.
    fw::Panel* pnlTBLocations = nullptr;
    fw::SpeedButton* btnLocationFirst = nullptr;
    fw::CheckBox* cbxLocationManualOrder = nullptr;
    fw::SpeedButton* btnLocationUp = nullptr;
    fw::SpeedButton* btnLocationDown = nullptr;
    fw::Panel* pnlLocationInfo = nullptr;
    fw::Label* lblLocation = nullptr;
    fw::Edit* edtLocationName = nullptr;
    fw::Label* lblLocationProduct = nullptr;
    fw::Edit* edtLocationProductName = nullptr;
    fw::Label* lblLocationSpecs = nullptr;
    widgets::TZivPictureField* edtLocationLowerSpec = nullptr;
    fw::Label* lblLocationLowerSpecUnit = nullptr;
    widgets::TZivPictureField* edtLocationUpperSpec = nullptr;
    fw::Label* lblLocationUpperSpecUnit = nullptr;
    fw::Label* lblLocationAlarms = nullptr;
    fw::CheckBox* cbxLocationLowerSpecAlarm = nullptr;
    fw::CheckBox* cbxLocationUpperSpecAlarm = nullptr;
    fw::Label* lblLocationReadingDelay = nullptr;
    widgets::TZivPictureField* edtLocationReadingDelay = nullptr;
    fw::Label* lblLocationSeconds = nullptr;
    fw::Label* lblLocationCorrectiveActions = nullptr;
    widgets::TZivCheckList* lcbLocationCorrectiveActions = nullptr;
    fw::TreeView* trvLocation = nullptr;

    // Users page.
    fw::Panel* pnlUsers = nullptr;
    fw::Label* lblUserName = nullptr;
    fw::Edit* edtUserName = nullptr;
    fw::Label* lblPinCode = nullptr;
    fw::Edit* edtPinCode = nullptr;
    fw::Label* lblPassword = nullptr;
    fw::Edit* edtPassword = nullptr;
    fw::TreeView* trvUser = nullptr;

    // Settings page.
    fw::GroupBox* gbxGeneralInformation = nullptr;
    fw::Label* lblSerialNumber = nullptr;
    fw::Label* lblProductCode = nullptr;
    fw::Label* lblBatteryStatus = nullptr;
    fw::Label* lblLoggerDescription = nullptr;
    fw::Edit* edtLoggerDescription = nullptr;
    fw::GroupBox* gbxDisplayControls = nullptr;
    fw::Label* lblDisplayContrast = nullptr;
    widgets::TZivSlider* sldDisplayContrast = nullptr;
    fw::Label* lblDisplayContrastValue = nullptr;
    fw::Label* lblDisplayBackLight = nullptr;
    widgets::TZivSlider* sldDisplayBackLight = nullptr;
    fw::Label* lblDisplayBackLightValue = nullptr;
    fw::Label* lblDisplayAutoOff = nullptr;
    widgets::TZivSlider* sldDisplayAutoOff = nullptr;
    fw::Label* lblDisplayAutoOffValue = nullptr;
    fw::GroupBox* gbxDisplaySettings = nullptr;
    fw::Label* lblTempScale = nullptr;
    fw::ComboBox* lucTempScale = nullptr;
    fw::Label* lblDateFormat = nullptr;
    fw::ComboBox* lucDateFormat = nullptr;
    fw::CheckBox* cbx24HourTime = nullptr;
    fw::CheckBox* cbx4DigitYears = nullptr;
    fw::CheckBox* cbxShowSeconds = nullptr;
    fw::Label* lblToday = nullptr;
    fw::Label* lblDate = nullptr;
    fw::GroupBox* gbxDateTime = nullptr;
    fw::RadioButton* rbTimeClockNoChange = nullptr;
    fw::RadioButton* rbTimeClockMatchLocale = nullptr;
    fw::GroupBox* gbxPowerSettings = nullptr;
    fw::CheckBox* cbxRechargeBattery = nullptr;

    // Corrective Actions page.
    fw::Panel* pnlCorrectiveActions = nullptr;
    fw::Label* lblCorrectiveAction = nullptr;
    fw::Edit* edtCorrectiveAction = nullptr;
    fw::TreeView* trvCorrectiveActions = nullptr;

protected:
    TfrmMain& MainForm() const { return mainForm_; }

private:
    void BuildComponents();
    void FinishNewPairItem(fw::TreeNode* node, int page);
    // Frees the pairs and users that hang on the tree nodes (each pair once).
    void ReleaseNodeRecords();

    TfrmMain& mainForm_;
    std::unique_ptr<DeviceHandleHolder> holder_;

    EditorMode mode_ = EditorMode::kInstrument;
    bool modified_ = false;
    bool locationFirst_ = false;
    bool manualOrder_ = false;
    uint32_t capabilityFlags_ = 0;
    uint16_t scale_ = kDefaultScale;
    double specLow_ = 0.0;
    double specHigh_ = 0.0;
    uint16_t productCount_ = 0;
    uint16_t locationCount_ = 0;
    uint16_t userCount_ = 0;
    uint32_t entryCount_ = 0;
    uint32_t userRecordCount_ = 0;
    uint16_t locationNameWidth_ = 0;
    uint16_t productNameWidth_ = 0;

    // The user who logged on to the instrument.
    std::string userName_;
    std::string password_;
    uint16_t userNumber_ = 0;
    uint16_t privileges_ = 0;

    // Window state shared with the editing.
    bool updating_ = false;
    bool messagesEnabled_ = true;
    bool uploading_ = false;
    bool closing_ = false;
    bool correctiveActionsStale_ = true;
    // Counters of default names for new products, processes/locations and users.
    uint16_t newProductCounter_ = 0;
    uint16_t newLocationCounter_ = 0;
    uint16_t newUserCounter_ = 0;
    // The slider value labels' design texts, kept as formats.
    std::string contrastFormat_;
    std::string backLightFormat_;
    std::string autoOffFormat_;

    static constexpr uint16_t kDefaultScale = 1;
};

} // namespace kx::app
