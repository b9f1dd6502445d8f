#include "app/frmDatabase.h"

#include "app/DeviceHandleHolder.h"
#include "app/frmMain.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/controls/ZivSlider.h"
#include "app/widgets/entry/Zivpf.h"
#include "app/widgets/lists/ZivCheckList.h"
#include "framework/ButtonBar.h"
#include "framework/CheckBox.h"
#include "framework/ComboBox.h"
#include "framework/Edit.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Panel.h"
#include "framework/RadioButton.h"
#include "framework/SpeedButton.h"
#include "framework/Timer.h"
#include "framework/TreeView.h"

namespace kx::app {

TfrmDatabase::TfrmDatabase(TfrmMain& mainForm, bool isNew)
    : ChildWindow(&mainForm, ChildWindowClass::kDatabaseEditor), mainForm_(mainForm),
      mode_(isNew ? EditorMode::kTemplate : EditorMode::kInstrument) {
    BeginLoading();
    SetUniqueName("frmDatabase");
    try {
        BuildComponents();
    } catch (...) {
        EndLoading();
        throw;
    }
    EndLoading();
    DoCreate();
}

TfrmDatabase::TfrmDatabase(TfrmMain& mainForm, const std::string& fileName)
    : TfrmDatabase(mainForm, !fileName.empty()) {
    SetFileName(fileName);
}

TfrmDatabase::~TfrmDatabase() {
    ReleaseNodeRecords();
    DoDestroy();
}

void TfrmDatabase::BuildComponents() {
    ZivController1 = new widgets::TZivController(this);
    ZivController1->SetName("ZivController1");
    TimerDrag = new fw::Timer(this);
    TimerDrag->SetName("TimerDrag");
    btbDatabase = new fw::ButtonBar(this);
    btbDatabase->SetName("btbDatabase");
    btbDatabase->SetParent(this);
    bpgProduct = new fw::ButtonBarPage(btbDatabase);
    bpgProduct->SetName("bpgProduct");
    bpgLocation = new fw::ButtonBarPage(btbDatabase);
    bpgLocation->SetName("bpgLocation");
    bpgUser = new fw::ButtonBarPage(btbDatabase);
    bpgUser->SetName("bpgUser");
    bpgLoggerSettings = new fw::ButtonBarPage(btbDatabase);
    bpgLoggerSettings->SetName("bpgLoggerSettings");
    bpgCorrectiveActions = new fw::ButtonBarPage(btbDatabase);
    bpgCorrectiveActions->SetName("bpgCorrectiveActions");
    bpgProduct->SetTag(kPageProducts);
    bpgLocation->SetTag(kPageLocations);
    bpgUser->SetTag(kPageUsers);
    bpgLoggerSettings->SetTag(kPageSettings);
    bpgCorrectiveActions->SetTag(kPageCorrectiveActions);
    pnlTBProducts = new fw::Panel(this);
    pnlTBProducts->SetName("pnlTBProducts");
    pnlTBProducts->SetParent(bpgProduct);
    btnProductFirst = new fw::SpeedButton(this);
    btnProductFirst->SetName("btnProductFirst");
    btnProductFirst->SetParent(bpgProduct);
    cbxProductManualOrder = new fw::CheckBox(this);
    cbxProductManualOrder->SetName("cbxProductManualOrder");
    cbxProductManualOrder->SetParent(bpgProduct);
    btnProductUp = new fw::SpeedButton(this);
    btnProductUp->SetName("btnProductUp");
    btnProductUp->SetParent(bpgProduct);
    btnProductDown = new fw::SpeedButton(this);
    btnProductDown->SetName("btnProductDown");
    btnProductDown->SetParent(bpgProduct);
    pnlProductInfo = new fw::Panel(this);
    pnlProductInfo->SetName("pnlProductInfo");
    pnlProductInfo->SetParent(bpgProduct);
    lblProduct = new fw::Label(this);
    lblProduct->SetName("lblProduct");
    lblProduct->SetParent(bpgProduct);
    edtProductName = new fw::Edit(this);
    edtProductName->SetName("edtProductName");
    edtProductName->SetParent(bpgProduct);
    lblProductLocation = new fw::Label(this);
    lblProductLocation->SetName("lblProductLocation");
    lblProductLocation->SetParent(bpgProduct);
    edtProductLocationName = new fw::Edit(this);
    edtProductLocationName->SetName("edtProductLocationName");
    edtProductLocationName->SetParent(bpgProduct);
    lblProductSpecs = new fw::Label(this);
    lblProductSpecs->SetName("lblProductSpecs");
    lblProductSpecs->SetParent(bpgProduct);
    edtProductLowerSpec = new widgets::TZivPictureField(this);
    edtProductLowerSpec->SetName("edtProductLowerSpec");
    edtProductLowerSpec->SetParent(bpgProduct);
    lblProductLowerSpecUnit = new fw::Label(this);
    lblProductLowerSpecUnit->SetName("lblProductLowerSpecUnit");
    lblProductLowerSpecUnit->SetParent(bpgProduct);
    edtProductUpperSpec = new widgets::TZivPictureField(this);
    edtProductUpperSpec->SetName("edtProductUpperSpec");
    edtProductUpperSpec->SetParent(bpgProduct);
    lblProductUpperSpecUnit = new fw::Label(this);
    lblProductUpperSpecUnit->SetName("lblProductUpperSpecUnit");
    lblProductUpperSpecUnit->SetParent(bpgProduct);
    lblProductAlarms = new fw::Label(this);
    lblProductAlarms->SetName("lblProductAlarms");
    lblProductAlarms->SetParent(bpgProduct);
    cbxProductLowerSpecAlarm = new fw::CheckBox(this);
    cbxProductLowerSpecAlarm->SetName("cbxProductLowerSpecAlarm");
    cbxProductLowerSpecAlarm->SetParent(bpgProduct);
    cbxProductUpperSpecAlarm = new fw::CheckBox(this);
    cbxProductUpperSpecAlarm->SetName("cbxProductUpperSpecAlarm");
    cbxProductUpperSpecAlarm->SetParent(bpgProduct);
    lblProductReadingDelay = new fw::Label(this);
    lblProductReadingDelay->SetName("lblProductReadingDelay");
    lblProductReadingDelay->SetParent(bpgProduct);
    edtProductReadingDelay = new widgets::TZivPictureField(this);
    edtProductReadingDelay->SetName("edtProductReadingDelay");
    edtProductReadingDelay->SetParent(bpgProduct);
    lblProductSeconds = new fw::Label(this);
    lblProductSeconds->SetName("lblProductSeconds");
    lblProductSeconds->SetParent(bpgProduct);
    lblProductCorrectiveActions = new fw::Label(this);
    lblProductCorrectiveActions->SetName("lblProductCorrectiveActions");
    lblProductCorrectiveActions->SetParent(bpgProduct);
    lcbProductCorrectiveActions = new widgets::TZivCheckList(this);
    lcbProductCorrectiveActions->SetName("lcbProductCorrectiveActions");
    lcbProductCorrectiveActions->SetParent(bpgProduct);
    trvProduct = new fw::TreeView(this);
    trvProduct->SetName("trvProduct");
    trvProduct->SetParent(bpgProduct);
    pnlTBLocations = new fw::Panel(this);
    pnlTBLocations->SetName("pnlTBLocations");
    pnlTBLocations->SetParent(bpgLocation);
    btnLocationFirst = new fw::SpeedButton(this);
    btnLocationFirst->SetName("btnLocationFirst");
    btnLocationFirst->SetParent(bpgLocation);
    cbxLocationManualOrder = new fw::CheckBox(this);
    cbxLocationManualOrder->SetName("cbxLocationManualOrder");
    cbxLocationManualOrder->SetParent(bpgLocation);
    btnLocationUp = new fw::SpeedButton(this);
    btnLocationUp->SetName("btnLocationUp");
    btnLocationUp->SetParent(bpgLocation);
    btnLocationDown = new fw::SpeedButton(this);
    btnLocationDown->SetName("btnLocationDown");
    btnLocationDown->SetParent(bpgLocation);
    pnlLocationInfo = new fw::Panel(this);
    pnlLocationInfo->SetName("pnlLocationInfo");
    pnlLocationInfo->SetParent(bpgLocation);
    lblLocation = new fw::Label(this);
    lblLocation->SetName("lblLocation");
    lblLocation->SetParent(bpgLocation);
    edtLocationName = new fw::Edit(this);
    edtLocationName->SetName("edtLocationName");
    edtLocationName->SetParent(bpgLocation);
    lblLocationProduct = new fw::Label(this);
    lblLocationProduct->SetName("lblLocationProduct");
    lblLocationProduct->SetParent(bpgLocation);
    edtLocationProductName = new fw::Edit(this);
    edtLocationProductName->SetName("edtLocationProductName");
    edtLocationProductName->SetParent(bpgLocation);
    lblLocationSpecs = new fw::Label(this);
    lblLocationSpecs->SetName("lblLocationSpecs");
    lblLocationSpecs->SetParent(bpgLocation);
    edtLocationLowerSpec = new widgets::TZivPictureField(this);
    edtLocationLowerSpec->SetName("edtLocationLowerSpec");
    edtLocationLowerSpec->SetParent(bpgLocation);
    lblLocationLowerSpecUnit = new fw::Label(this);
    lblLocationLowerSpecUnit->SetName("lblLocationLowerSpecUnit");
    lblLocationLowerSpecUnit->SetParent(bpgLocation);
    edtLocationUpperSpec = new widgets::TZivPictureField(this);
    edtLocationUpperSpec->SetName("edtLocationUpperSpec");
    edtLocationUpperSpec->SetParent(bpgLocation);
    lblLocationUpperSpecUnit = new fw::Label(this);
    lblLocationUpperSpecUnit->SetName("lblLocationUpperSpecUnit");
    lblLocationUpperSpecUnit->SetParent(bpgLocation);
    lblLocationAlarms = new fw::Label(this);
    lblLocationAlarms->SetName("lblLocationAlarms");
    lblLocationAlarms->SetParent(bpgLocation);
    cbxLocationLowerSpecAlarm = new fw::CheckBox(this);
    cbxLocationLowerSpecAlarm->SetName("cbxLocationLowerSpecAlarm");
    cbxLocationLowerSpecAlarm->SetParent(bpgLocation);
    cbxLocationUpperSpecAlarm = new fw::CheckBox(this);
    cbxLocationUpperSpecAlarm->SetName("cbxLocationUpperSpecAlarm");
    cbxLocationUpperSpecAlarm->SetParent(bpgLocation);
    lblLocationReadingDelay = new fw::Label(this);
    lblLocationReadingDelay->SetName("lblLocationReadingDelay");
    lblLocationReadingDelay->SetParent(bpgLocation);
    edtLocationReadingDelay = new widgets::TZivPictureField(this);
    edtLocationReadingDelay->SetName("edtLocationReadingDelay");
    edtLocationReadingDelay->SetParent(bpgLocation);
    lblLocationSeconds = new fw::Label(this);
    lblLocationSeconds->SetName("lblLocationSeconds");
    lblLocationSeconds->SetParent(bpgLocation);
    lblLocationCorrectiveActions = new fw::Label(this);
    lblLocationCorrectiveActions->SetName("lblLocationCorrectiveActions");
    lblLocationCorrectiveActions->SetParent(bpgLocation);
    lcbLocationCorrectiveActions = new widgets::TZivCheckList(this);
    lcbLocationCorrectiveActions->SetName("lcbLocationCorrectiveActions");
    lcbLocationCorrectiveActions->SetParent(bpgLocation);
    trvLocation = new fw::TreeView(this);
    trvLocation->SetName("trvLocation");
    trvLocation->SetParent(bpgLocation);
    pnlUsers = new fw::Panel(this);
    pnlUsers->SetName("pnlUsers");
    pnlUsers->SetParent(bpgUser);
    lblUserName = new fw::Label(this);
    lblUserName->SetName("lblUserName");
    lblUserName->SetParent(bpgUser);
    edtUserName = new fw::Edit(this);
    edtUserName->SetName("edtUserName");
    edtUserName->SetParent(bpgUser);
    lblPinCode = new fw::Label(this);
    lblPinCode->SetName("lblPinCode");
    lblPinCode->SetParent(bpgUser);
    edtPinCode = new fw::Edit(this);
    edtPinCode->SetName("edtPinCode");
    edtPinCode->SetParent(bpgUser);
    lblPassword = new fw::Label(this);
    lblPassword->SetName("lblPassword");
    lblPassword->SetParent(bpgUser);
    edtPassword = new fw::Edit(this);
    edtPassword->SetName("edtPassword");
    edtPassword->SetParent(bpgUser);
    trvUser = new fw::TreeView(this);
    trvUser->SetName("trvUser");
    trvUser->SetParent(bpgUser);
    gbxGeneralInformation = new fw::GroupBox(this);
    gbxGeneralInformation->SetName("gbxGeneralInformation");
    gbxGeneralInformation->SetParent(bpgLoggerSettings);
    lblSerialNumber = new fw::Label(this);
    lblSerialNumber->SetName("lblSerialNumber");
    lblSerialNumber->SetParent(bpgLoggerSettings);
    lblProductCode = new fw::Label(this);
    lblProductCode->SetName("lblProductCode");
    lblProductCode->SetParent(bpgLoggerSettings);
    lblBatteryStatus = new fw::Label(this);
    lblBatteryStatus->SetName("lblBatteryStatus");
    lblBatteryStatus->SetParent(bpgLoggerSettings);
    lblLoggerDescription = new fw::Label(this);
    lblLoggerDescription->SetName("lblLoggerDescription");
    lblLoggerDescription->SetParent(bpgLoggerSettings);
    edtLoggerDescription = new fw::Edit(this);
    edtLoggerDescription->SetName("edtLoggerDescription");
    edtLoggerDescription->SetParent(bpgLoggerSettings);
    gbxDisplayControls = new fw::GroupBox(this);
    gbxDisplayControls->SetName("gbxDisplayControls");
    gbxDisplayControls->SetParent(bpgLoggerSettings);
    lblDisplayContrast = new fw::Label(this);
    lblDisplayContrast->SetName("lblDisplayContrast");
    lblDisplayContrast->SetParent(bpgLoggerSettings);
    sldDisplayContrast = new widgets::TZivSlider(this);
    sldDisplayContrast->SetName("sldDisplayContrast");
    sldDisplayContrast->SetParent(bpgLoggerSettings);
    lblDisplayContrastValue = new fw::Label(this);
    lblDisplayContrastValue->SetName("lblDisplayContrastValue");
    lblDisplayContrastValue->SetParent(bpgLoggerSettings);
    lblDisplayBackLight = new fw::Label(this);
    lblDisplayBackLight->SetName("lblDisplayBackLight");
    lblDisplayBackLight->SetParent(bpgLoggerSettings);
    sldDisplayBackLight = new widgets::TZivSlider(this);
    sldDisplayBackLight->SetName("sldDisplayBackLight");
    sldDisplayBackLight->SetParent(bpgLoggerSettings);
    lblDisplayBackLightValue = new fw::Label(this);
    lblDisplayBackLightValue->SetName("lblDisplayBackLightValue");
    lblDisplayBackLightValue->SetParent(bpgLoggerSettings);
    lblDisplayAutoOff = new fw::Label(this);
    lblDisplayAutoOff->SetName("lblDisplayAutoOff");
    lblDisplayAutoOff->SetParent(bpgLoggerSettings);
    sldDisplayAutoOff = new widgets::TZivSlider(this);
    sldDisplayAutoOff->SetName("sldDisplayAutoOff");
    sldDisplayAutoOff->SetParent(bpgLoggerSettings);
    lblDisplayAutoOffValue = new fw::Label(this);
    lblDisplayAutoOffValue->SetName("lblDisplayAutoOffValue");
    lblDisplayAutoOffValue->SetParent(bpgLoggerSettings);
    gbxDisplaySettings = new fw::GroupBox(this);
    gbxDisplaySettings->SetName("gbxDisplaySettings");
    gbxDisplaySettings->SetParent(bpgLoggerSettings);
    lblTempScale = new fw::Label(this);
    lblTempScale->SetName("lblTempScale");
    lblTempScale->SetParent(bpgLoggerSettings);
    lucTempScale = new fw::ComboBox(this);
    lucTempScale->SetName("lucTempScale");
    lucTempScale->SetParent(bpgLoggerSettings);
    lblDateFormat = new fw::Label(this);
    lblDateFormat->SetName("lblDateFormat");
    lblDateFormat->SetParent(bpgLoggerSettings);
    lucDateFormat = new fw::ComboBox(this);
    lucDateFormat->SetName("lucDateFormat");
    lucDateFormat->SetParent(bpgLoggerSettings);
    cbx24HourTime = new fw::CheckBox(this);
    cbx24HourTime->SetName("cbx24HourTime");
    cbx24HourTime->SetParent(bpgLoggerSettings);
    cbx4DigitYears = new fw::CheckBox(this);
    cbx4DigitYears->SetName("cbx4DigitYears");
    cbx4DigitYears->SetParent(bpgLoggerSettings);
    cbxShowSeconds = new fw::CheckBox(this);
    cbxShowSeconds->SetName("cbxShowSeconds");
    cbxShowSeconds->SetParent(bpgLoggerSettings);
    lblToday = new fw::Label(this);
    lblToday->SetName("lblToday");
    lblToday->SetParent(bpgLoggerSettings);
    lblDate = new fw::Label(this);
    lblDate->SetName("lblDate");
    lblDate->SetParent(bpgLoggerSettings);
    gbxDateTime = new fw::GroupBox(this);
    gbxDateTime->SetName("gbxDateTime");
    gbxDateTime->SetParent(bpgLoggerSettings);
    rbTimeClockNoChange = new fw::RadioButton(this);
    rbTimeClockNoChange->SetName("rbTimeClockNoChange");
    rbTimeClockNoChange->SetParent(bpgLoggerSettings);
    rbTimeClockMatchLocale = new fw::RadioButton(this);
    rbTimeClockMatchLocale->SetName("rbTimeClockMatchLocale");
    rbTimeClockMatchLocale->SetParent(bpgLoggerSettings);
    gbxPowerSettings = new fw::GroupBox(this);
    gbxPowerSettings->SetName("gbxPowerSettings");
    gbxPowerSettings->SetParent(bpgLoggerSettings);
    cbxRechargeBattery = new fw::CheckBox(this);
    cbxRechargeBattery->SetName("cbxRechargeBattery");
    cbxRechargeBattery->SetParent(bpgLoggerSettings);
    pnlCorrectiveActions = new fw::Panel(this);
    pnlCorrectiveActions->SetName("pnlCorrectiveActions");
    pnlCorrectiveActions->SetParent(bpgCorrectiveActions);
    lblCorrectiveAction = new fw::Label(this);
    lblCorrectiveAction->SetName("lblCorrectiveAction");
    lblCorrectiveAction->SetParent(bpgCorrectiveActions);
    edtCorrectiveAction = new fw::Edit(this);
    edtCorrectiveAction->SetName("edtCorrectiveAction");
    edtCorrectiveAction->SetParent(bpgCorrectiveActions);
    trvCorrectiveActions = new fw::TreeView(this);
    trvCorrectiveActions->SetName("trvCorrectiveActions");
    trvCorrectiveActions->SetParent(bpgCorrectiveActions);
}

void TfrmDatabase::ReleaseNodeRecords() {}

int TfrmDatabase::ActivePageTag() const {
    return btbDatabase != nullptr && btbDatabase->ActivePage() != nullptr ? btbDatabase->ActivePage()->Tag() : 0;
}

std::string TfrmDatabase::IdentityText() const {
    return RecordText(information_.Data(), 52, 16);
}

} // namespace kx::app
