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
enum class TZivCheckState : int32_t;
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

    // The maker the main window opens databases with: a file, or the attached instrument for an empty path.
    static ChildWindow* Make(TfrmMain& mainForm, const std::string& path);
    // A new, empty database (File New).
    static ChildWindow* MakeNew(TfrmMain& mainForm);
    // For tests that build a model in code: editors made while this is set skip their opening and stay unopened,
    // with their components as designed.
    static void SetOpeningSkippedForTests(bool skip);

    // --- The window's life (frmDatabaseWindow.cpp) ---
    void FormCreate(fw::Object* sender);
    void FormShow(fw::Object* sender);
    void FormCloseQuery(fw::Object* sender, bool& canClose);
    void CloseAbandoned() override;
    void FormClose(fw::Object* sender, fw::CloseAction& action);
    void FormDestroy(fw::Object* sender);
    void btbDatabaseChanging(fw::Object* sender, fw::ButtonBarPage* newPage, bool& allowChange);
    void btbDatabaseChange(fw::Object* sender);
    // The caption for the source, set at the first showing: "New Database n" (taking the main window's next
    // number), the file name, or the instrument's identity text and description.
    std::string SourceCaption();
    // After an edit of the description: a new database, or a template whose caption is not its file name,
    // is captioned by the description (nothing before the first showing).
    void SetWindowCaption();
    // The page of a panel number kept in the settings (0 Products, 1 Processes/Locations, 2 Users, 3 Settings,
    // 4 Corrective Actions; any other Products), and the active page's number.
    void ActivatePanel(int panel);
    int ActivePanelNumber() const;
    // The tree of a page (kPage...; null for the Settings page).
    fw::TreeView* TreeOfPage(int pageTag) const;
    bool CloseConfirmed() const { return closeConfirmed_; }
    bool Uploading() const { return uploading_; }
    bool Closing() const { return closing_; }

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
    // Every product, process/location, user and corrective action has a name: otherwise one message lists
    // those without (where they are), then the save's or the upload's refusal, and the check fails.
    bool CheckBlankNames(bool forSaving);
    bool CollectOrphanNames(std::string& names);
    // The corrective actions chosen for no pair, which the database cannot keep (an action is stored only with
    // the pairs it is chosen for): true when there are none; otherwise Names lists them.
    bool CollectUnusedCorrectiveActions(std::string& names);
    // The warning when items would be lost (1883 or 1884 for items without a partner, 1238 for corrective
    // actions chosen for no pair, then 1881): true when the save or upload may go on.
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
    bool Upload() override { return UploadToDevice(); }
    // A save or upload from the menu leaves the focus where it was: what is typed in the name or specification
    // field that has it is taken first, as leaving the field would take it. False when the field refused it
    // (its message was shown).
    bool TakeFocusedField();

    // --- Adding and deleting (frmDatabaseItems.cpp) ---
    void NewProduct();
    void NewLocation();
    void NewUser();
    void NewCorrectiveAction();
    void DeleteSelected();
    // An entry as the delete question names it: '"Milk"', or '"Van" under "Milk"' for a pair; empty for one
    // never named.
    std::string NodeNamed(const fw::TreeNode* node) const;
    // Defaults of a new pair from the settings and the instrument's limits.
    void InitNewItemSpecs(DatabaseEntry& entry);
    void ApplySortOrder(bool manual);
    void SortTrees();
    void UpdateProductButtons();
    void UpdateLocationButtons();
    void FillCorrectiveActionList();
    // Starts the name edit of a new or selected node: selects it and moves the focus to its name edit.
    virtual void StartNameEdit(fw::TreeNode* node);
    // The active page's tag (kPage...).
    int ActivePageTag() const;

    // --- Name editing (frmDatabaseNames.cpp) ---
    void edtProductsNameEnter(fw::Object* sender);
    void edtLocationsAnyNameEnter(fw::Object* sender);
    void edtUserNameEnter(fw::Object* sender);
    void edtProductNameChange(fw::Object* sender);
    void edtLocationNameChange(fw::Object* sender);
    void edtUserNameChange(fw::Object* sender);
    void edtProductNameKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void edtLocationNameKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void edtUserNameKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void edtAnyNameKeyPress(fw::Object* sender, char& key);
    void edtProductNameExit(fw::Object* sender);
    void edtProductLocationNameExit(fw::Object* sender);
    void edtLocationNameExit(fw::Object* sender);
    void edtLocationProductNameExit(fw::Object* sender);
    void edtUserNameExit(fw::Object* sender);
    void trvProductEditing(fw::Object* sender, fw::TreeNode* node, bool& allowEdit);
    void trvLocationEditing(fw::Object* sender, fw::TreeNode* node, bool& allowEdit);
    void trvUserEditing(fw::Object* sender, fw::TreeNode* node, bool& allowEdit);
    // The steps every name edit shares (the corrective action's too): entering makes the selected node of
    // Tree the node in edit (1); a change copies the edit's text into it at once, after taking out what the
    // name filter refuses, so that pasted text obeys the filter as typed text does (2); Esc cancels (3);
    // the end of the edit (9).
    void NameEditEnter(fw::TreeView* tree);
    void NameEditChange(fw::Edit* edit, fw::TreeView* tree);
    void NameEditKeyUp(fw::Edit* edit, fw::TreeView* tree, uint16_t key);
    void EndNameEdit(fw::Edit* edit);
    // The filter of names and passwords: characters below 32 but backspace, and from 128 up, are refused
    // (Key becomes 0). Ctrl+A and Ctrl+C pass: they type nothing, the edit selects all or copies.
    static void FilterNameKey(char& key);
    // The characters of Ctrl+A (select all) and Ctrl+C (copy), which every text field of the window takes.
    static constexpr char kCtrlA = 0x01;
    static constexpr char kCtrlC = 0x03;
    static bool IsSelectOrCopyKey(char key);
    // Text without the characters the name filter refuses.
    static std::string FilteredName(const std::string& text);
    // The node whose name is being edited (null: none) and its name before the edit ("" for a new entry).
    fw::TreeNode* EditNode() const { return editNode_; }
    const std::string& NameBeforeEdit() const { return nameBeforeEdit_; }
    bool NameEditActive() const { return nameEditActive_; }

    // --- Fields and settings (frmDatabaseFields.cpp) ---
    // Selection changes of the product, process/location and user trees: the limit check first, then the
    // end of a name edit and the details.
    void trvPairChanging(fw::Object* sender, fw::TreeNode* node, bool& allowChange);
    void trvProductChange(fw::Object* sender, fw::TreeNode* node);
    void trvLocationChange(fw::Object* sender, fw::TreeNode* node);
    void trvUserChanging(fw::Object* sender, fw::TreeNode* node, bool& allowChange);
    void trvUserChange(fw::Object* sender, fw::TreeNode* node);
    void edtProductLowerSpecExit(fw::Object* sender);
    void edtProductUpperSpecExit(fw::Object* sender);
    void edtLocationLowerSpecExit(fw::Object* sender);
    void edtLocationUpperSpecExit(fw::Object* sender);
    void edtChange(fw::Object* sender);
    void SpecificationEntryError(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg);
    void edtSpecKeyPress(fw::Object* sender, char& key);
    void edtProductReadingDelayChange(fw::Object* sender);
    void edtLocationReadingDelayChange(fw::Object* sender);
    void edtReadingDelayError(fw::Object* sender, uint16_t errorCode, const std::string& errorMsg);
    void cbxProductLowerSpecAlarmClick(fw::Object* sender);
    void cbxProductUpperSpecAlarmClick(fw::Object* sender);
    void cbxLocationLowerSpecAlarmClick(fw::Object* sender);
    void cbxLocationUpperSpecAlarmClick(fw::Object* sender);
    void edtPinCodeChange(fw::Object* sender);
    void edtPinCodeKeyPress(fw::Object* sender, char& key);
    void edtPinCodeExit(fw::Object* sender);
    void edtPasswordChange(fw::Object* sender);
    void edtPasswordKeyPress(fw::Object* sender, char& key);
    void edtLoggerDescriptionChange(fw::Object* sender);
    void edtLoggerDescriptionKeyPress(fw::Object* sender, char& key);
    void sldDisplayContrastChange(fw::Object* sender);
    void sldDisplayBackLightChange(fw::Object* sender);
    void sldDisplayAutoOffChange(fw::Object* sender);
    void DateChange(fw::Object* sender);
    // The "Today is" example: the computer's time now in the date format, year, time and second settings.
    std::string DateExampleText() const;
    // The example follows the clock while the Settings page shows: the clock timer runs while the window shows
    // and brings the example up to date when that page is the active one.
    void UpdateClockTimer();
    void OnTimerClock(fw::Object* sender);
    void lucTempScaleChange(fw::Object* sender);
    // The selected pair of the active pair page (null when no child with a record is selected).
    DatabaseEntry* SelectedEntry() const;
    // Whether a name refused by its edit's exit is still shown in its node of Tree, so that the selection must
    // not move to Target (the focus goes back to the edit).
    bool HoldsRefusedName(const fw::TreeView* tree, const fw::TreeNode* target);
    // Checks a name typed but not yet checked (a command came while its edit had the focus) as leaving the
    // edit does; false when it is refused.
    bool SettleNameEdit();

    // --- Ordering, commands, drag and drop (frmDatabaseOrder.cpp, frmDatabaseDrag.cpp) ---
    bool ExecuteEditCommand(uint16_t code) override;
    bool IsEditCommandEnabled(uint16_t code) const override;
    // Copies the active page's tree to the clipboard as text.
    void CopyTreeToClipboard();
    // What Copy copies: the selection of the window's focused text field, the page's tree when it has the
    // focus, or nothing (the focus is elsewhere).
    enum class CopySource : uint8_t { kNone, kField, kTree };
    CopySource CopySourceNow() const;
    // Copy as the Edit menu's command and its Ctrl+C do it; false when nothing has the focus to copy from.
    bool CopyFromFocus();
    void trvProductKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void trvLocationKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void trvUserKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void btnProductUpClick(fw::Object* sender);
    void btnProductDownClick(fw::Object* sender);
    void btnLocationUpClick(fw::Object* sender);
    void btnLocationDownClick(fw::Object* sender);
    void cbxManualOrderClick(fw::Object* sender);
    void btnProductFirstClick(fw::Object* sender);
    void btnLocationFirstClick(fw::Object* sender);
    void trvProdOrLocCollapsing(fw::Object* sender, fw::TreeNode* node, bool& allowCollapse);
    void trvMouseDown(fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y);
    void trvMouseMove(fw::Object* sender, fw::ShiftState shift, int x, int y);
    void trvMouseUp(fw::Object* sender, fw::MouseButton button, fw::ShiftState shift, int x, int y);
    void OnTimerDrag(fw::Object* sender);
    void OnDragScroll(int y);
    // An Up or Down button's click on its tree: the selected node moves when the button allows it.
    void ClickMoveButton(fw::TreeView& tree, const fw::SpeedButton& button, bool up);
    // Ends a drag in progress (state cleared, timer off, drop mark removed, cursor restored).
    void EndDrag();
    fw::TreeView* DragTree() const { return dragTree_; }

    // --- Corrective actions (frmDatabaseActions.cpp) ---
    void edtCorrectiveActionEnter(fw::Object* sender);
    void edtCorrectiveActionChange(fw::Object* sender);
    void edtCorrectiveActionKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void edtCorrectiveActionExit(fw::Object* sender);
    void trvCorrectiveActionChanging(fw::Object* sender, fw::TreeNode* node, bool& allowChange);
    void trvCorrectiveActionChange(fw::Object* sender, fw::TreeNode* node);
    void trvCorrectiveActionDeletion(fw::Object* sender, fw::TreeNode* node);
    void trvCorrectiveActionEditing(fw::Object* sender, fw::TreeNode* node, bool& allowEdit);
    void trvCorrectiveActionKeyUp(fw::Object* sender, uint16_t& key, fw::ShiftState shift);
    void lcbProductCorrectiveActionChange(fw::Object* sender, int index, widgets::TZivCheckState oldState,
                                          widgets::TZivCheckState newState);
    void lcbLocationCorrectiveActionChange(fw::Object* sender, int index, widgets::TZivCheckState oldState,
                                           widgets::TZivCheckState newState);
    // A corrective action's rename and removal in every pair of both trees.
    void RenameCorrectiveActionEverywhere(const std::string& oldName, const std::string& newName);
    void RemoveCorrectiveActionEverywhere(const std::string& name);
    // Whether a corrective action other than Node is named Name, letter case aside.
    bool CorrectiveActionNameTaken(const std::string& name, const fw::TreeNode* node) const;

private:
    // Whether a corrective action's name is in edit (its node still in the tree).
    bool CorrectiveActionInEdit() const;
    // The end of a corrective action's name edit: the checks, then the rename; false when refused.
    bool AcceptCorrectiveActionName();
    // A check list's item changed state: the selected pair of Tree takes or loses the action.
    void CorrectiveActionChecked(widgets::TZivCheckList& list, fw::TreeView& tree, int index,
                                 widgets::TZivCheckState newState);

public:
    // A validation message: an error box with OK, never a second one over the first; afterwards the focus
    // goes back to Field (when given) and the next Esc or Enter key-up in a name edit is swallowed.
    void ShowValidationMessage(const std::string& text, fw::WinControl* field);
    bool MessagesEnabled() const { return messagesEnabled_; }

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
    fw::Timer* TimerClock = nullptr;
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
    TfrmDatabase(TfrmMain& mainForm, EditorMode mode, const std::string& fileName);
    void BuildComponents();
    // Hooks the handlers of each source file to their components.
    void WireWindowEvents();
    void WireNameEvents();
    void WireFieldEvents();
    void WireOrderEvents();
    void WireCorrectiveActionEvents();
    void FinishNewPairItem(fw::TreeNode* node, int page);
    // Frees the pairs and users that hang on the tree nodes (each pair once).
    void ReleaseNodeRecords();
    // Delete of the active page's selection, with or without the page's question (Esc on a never-named entry
    // takes it back without one).
    void DeleteSelectedItem(bool ask);
    // Name editing (frmDatabaseNames.cpp): the node a name edit names, the start of its edit, whether the
    // node in edit still exists, the exit checks of the pair and user names, and the exit of whichever name
    // edit holds an edit.
    fw::Edit* NameEditOf(const fw::TreeNode* node) const;
    void BeginNameEdit(fw::TreeNode* node);
    bool EditNodeAlive() const;
    void PairNameExit(fw::Edit* edit, fw::TreeView* tree, fw::TreeView* other, bool productsOnTop);
    void UserNameExit(fw::Edit* edit);
    void ExitNameEdit(fw::Edit* edit);
    // A child of the pair trees named Name: its pair follows in the other tree.
    void MovePartnerToTop(fw::TreeNode* node, fw::TreeView* other, const std::string& name);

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
    // The caption was set at the first showing (a new database has taken its number).
    bool captioned_ = false;
    std::string firstCaption_;
    bool closeConfirmed_ = false;
    bool correctiveActionsStale_ = true;
    // The name edit in progress (Names), and the key-up a validation message's Esc or Enter leaves behind.
    fw::TreeNode* editNode_ = nullptr;
    std::string nameBeforeEdit_;
    bool nameEditActive_ = false;
    bool swallowKeyUp_ = false;
    // The selected pair node was deleted: the next selection change of its tree skips the limit check.
    bool skipNextRangeCheck_ = false;
    // The drag (frmDatabaseDrag.cpp).
    fw::TreeView* dragTree_ = nullptr;
    fw::TreeNode* dragNode_ = nullptr;
    bool dragStarted_ = false;
    int dragStartX_ = 0;
    int dragStartY_ = 0;
    bool dragMoved_ = false;
    fw::Cursor dragSavedCursor_ = 0;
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
