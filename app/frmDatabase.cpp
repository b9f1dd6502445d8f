/*
 * Builds the database editor window and frees the records its trees carry. The two short
 * constructors pick a mode and file name for the third, which makes the controls while loading is
 * on, then sets ranges, keeps the slider formats, hooks the handlers and calls DoCreate. The two
 * pair pages come from one builder, fed with references to the form's pointers and a parallel list
 * of names; BuildComponents lays out the other pages itself. Tree nodes hold plain record
 * pointers, and one pair can hang in both pair trees, so the destructor releases the records while
 * the trees still exist.
 */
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
#include "framework/ControlPlacement.h"
#include "framework/Edit.h"
#include "framework/GroupBox.h"
#include "framework/Label.h"
#include "framework/Panel.h"
#include "framework/RadioButton.h"
#include "framework/SpeedButton.h"
#include "framework/Timer.h"
#include "framework/TreeView.h"

#include <unordered_set>

namespace kx::app {

namespace {

// The product and process/location pages share one layout: a tool bar along the top, the details of the
// selected node on the right and the tree filling the rest.
constexpr int kToolBarHeight = 28;
// Width of the right-hand panel on the pair, user and corrective action pages. Name fields and
// check lists take their width from it, but the specification, alarm and delay fields count from
// kFieldLeft, so a narrower panel can cut those off.
constexpr int kDetailsWidth = 264;
// Details: labels on the left, the fields from kFieldLeft.
constexpr int kLabelLeft = 8;
constexpr int kFieldLeft = 136;
// 264 - 136 - 8 = 120, so a name field starting at 136 ends at 256, 8 short of the panel's right
// edge.
constexpr int kNameWidth = kDetailsWidth - kFieldLeft - 8;
constexpr int kSpecWidth = 44;
// The delay field stands clear of its longer label.
constexpr int kDelayLeft = kFieldLeft + 14;
constexpr int kEditHeight = 21;
constexpr int kCheckHeight = 17;
constexpr int kCheckListHeight = 110;
// The settings page: two columns of group boxes.
constexpr int kColumnWidth = 250;
// Left margin, first column and gap: 8 + 250 + 8 = 266.
constexpr int kSecondColumn = 8 + kColumnWidth + 8;

// Names, with the picture-field masks and lengths the editor's fields take.
constexpr const char* kSpecMask = "######";
// Three digits let 999 be typed; the upper limit of 255 comes from the range the constructor sets,
// not from this mask.
constexpr const char* kDelayMask = "999";
constexpr int kPasswordLength = 20;
constexpr int kDescriptionLength = 64;
// In milliseconds, like the clock interval below: a tenth of a second.
constexpr uint32_t kDragInterval = 100;
// The "Today is" example is brought up to the clock once a second while the Settings page shows.
constexpr uint32_t kClockInterval = 1000;
constexpr int32_t kControllerEpoch = 2000;

// The label sits 3 below the given top so that its text lines up with that of a field placed at
// the same top. It starts hidden, as the details show nothing until a node is selected.
fw::Label* DetailLabel(fw::Form* form, fw::WinControl* parent, const char* name, const char* caption, int top) {
    fw::Label* label = fw::PlaceLabel(form, parent, name, caption, kLabelLeft, top + 3);
    label->SetVisible(false);
    return label;
}

// Starts hidden like the label beside it. The width is fixed at kNameWidth, so this suits only
// fields placed in the right-hand column of a details panel.
fw::Edit* NameEdit(fw::Form* form, fw::WinControl* parent, const char* name, int top) {
    auto* edit = fw::PlaceControl<fw::Edit>(form, parent, name, kFieldLeft, top, kNameWidth, kEditHeight);
    edit->SetTabStop(true);
    edit->SetVisible(false);
    return edit;
}

// Unlike NameEdit this leaves the field visible; a caller that wants it hidden must do so itself,
// as BuildPairPage does for its three number fields.
widgets::TZivPictureField* NumberField(fw::Form* form, fw::WinControl* parent, const char* name,
                                       widgets::TPictureDataType type, const char* mask, int left, int top, int width) {
    auto* field = fw::PlaceControl<widgets::TZivPictureField>(form, parent, name, left, top, width, kEditHeight);
    field->SetTabStop(true);
    field->SetDataType(type);
    field->SetPictureMask(mask);
    // The entry length follows the mask, one character for each mask position: "######" gives 6
    // and "999" gives 3. Changing a mask therefore changes how much can be typed.
    field->SetMaxLength(static_cast<uint16_t>(std::string(mask).size()));
    return field;
}

// The box is left visible and enabled; callers switch off what must wait for a database or a
// selected node.
fw::CheckBox* CheckBoxAt(fw::Form* form, fw::WinControl* parent, const char* name, const char* caption, int left,
                         int top, int width) {
    auto* box = fw::PlaceControl<fw::CheckBox>(form, parent, name, left, top, width, kCheckHeight);
    box->SetCaption(caption);
    box->SetTabStop(true);
    return box;
}

// The one size serves as both width and height, because alignment overrules one of them: a panel
// aligned to the top keeps the size as its height, one aligned to the right keeps it as its width.
fw::Panel* BarePanel(fw::Form* form, fw::WinControl* parent, const char* name, fw::Align align, int size) {
    auto* panel = fw::PlaceControl<fw::Panel>(form, parent, name, 0, 0, size, size);
    panel->SetBevelOuter(fw::PanelBevel::bvNone);
    panel->SetAlign(align);
    return panel;
}

// The 100 by 100 size is only a starting value, since client alignment stretches the tree over
// what the aligned panels leave free. Nodes sort by text from the start, so an order chosen by
// hand needs this sort type changed.
fw::TreeView* PageTree(fw::Form* form, fw::WinControl* parent, const char* name) {
    auto* tree = fw::PlaceControl<fw::TreeView>(form, parent, name, 0, kToolBarHeight, 100, 100);
    tree->SetAlign(fw::Align::alClient);
    tree->SetTabStop(true);
    tree->SetSortType(fw::TreeSortType::stText);
    return tree;
}

// Width is the same for every group box, so the settings page keeps straight columns; only
// position and height vary.
fw::GroupBox* Group(fw::Form* form, fw::WinControl* parent, const char* name, const char* caption, int left, int top,
                    int height) {
    auto* box = fw::PlaceControl<fw::GroupBox>(form, parent, name, left, top, kColumnWidth, height);
    box->SetCaption(caption);
    return box;
}

// The tag is how the rest of the class tells pages apart: ActivePageTag returns it, and
// ReleaseNodeRecords compares it with kPageLocations.
fw::ButtonBarPage* Page(fw::ButtonBar* bar, const char* name, const char* caption, int tag) {
    auto* page = new fw::ButtonBarPage(bar);
    page->SetName(name);
    page->SetCaption(caption);
    page->SetTag(tag);
    return page;
}

// The controls of one of the two pair pages, in the order the page shows them.
struct PairPage {
    // Each member refers to one of the form's own pointer fields, so an assignment through it in
    // BuildPairPage sets that field, even though the struct is passed as const. The struct is
    // filled by position: two neighbours of the same type that trade places still compile and
    // leave the form's fields crossed.
    fw::Panel*& toolBar;
    fw::SpeedButton*& first;
    fw::CheckBox*& manualOrder;
    fw::SpeedButton*& up;
    fw::SpeedButton*& down;
    fw::Panel*& info;
    // "Own" is the kind the page is about and "other" its partner: product and location on the
    // product page, location and product on the location page.
    fw::Label*& ownLabel;
    fw::Edit*& ownName;
    fw::Label*& otherLabel;
    fw::Edit*& otherName;
    fw::Label*& specs;
    widgets::TZivPictureField*& lowerSpec;
    fw::Label*& lowerUnit;
    widgets::TZivPictureField*& upperSpec;
    fw::Label*& upperUnit;
    fw::Label*& alarms;
    fw::CheckBox*& lowerAlarm;
    fw::CheckBox*& upperAlarm;
    fw::Label*& delayLabel;
    widgets::TZivPictureField*& delay;
    fw::Label*& seconds;
    fw::Label*& actionsLabel;
    widgets::TZivCheckList*& actions;
    fw::TreeView*& tree;
};

// The component names run in the same order as the members of PairPage, with three captions set in
// between: those of the first button and of the own and other labels. These are the texts that
// differ between the two pages; the shared captions are written in BuildPairPage. It is filled by
// position too, so a new control needs an entry at the matching place in both structs and both
// calls.
struct PairPageNames {
    const char* toolBar;
    const char* first;
    const char* firstCaption;
    const char* manualOrder;
    const char* up;
    const char* down;
    const char* info;
    const char* ownLabel;
    const char* ownLabelCaption;
    const char* ownName;
    const char* otherLabel;
    const char* otherLabelCaption;
    const char* otherName;
    const char* specs;
    const char* lowerSpec;
    const char* lowerUnit;
    const char* upperSpec;
    const char* upperUnit;
    const char* alarms;
    const char* lowerAlarm;
    const char* upperAlarm;
    const char* delayLabel;
    const char* delay;
    const char* seconds;
    const char* actionsLabel;
    const char* actions;
    const char* tree;
};

// Creates each control, stores it in the form's field through c and gives it the matching name
// from n. Panels come before what they contain, because a control needs its parent when it is
// placed, and the tree comes last to fill what the tool bar and details panel leave.
void BuildPairPage(fw::Form* form, fw::ButtonBarPage* page, const PairPage& c, const PairPageNames& n) {
    // The tool bar: the orientation button, manual order and the two move buttons, all off until a database
    // that offers them is loaded.
    c.toolBar = BarePanel(form, page, n.toolBar, fw::Align::alTop, kToolBarHeight);
    // The tool bar is laid out by fixed positions: the button covers 4 to 154, the check box 162
    // to 262 and the move buttons 266 to 310 and 312 to 356. Widening one means moving those to
    // its right.
    c.first = fw::PlaceControl<fw::SpeedButton>(form, c.toolBar, n.first, 4, 3, 150, 22);
    c.first->SetCaption(n.firstCaption);
    c.first->SetGroupIndex(1);
    c.first->SetEnabled(false);
    c.manualOrder = CheckBoxAt(form, c.toolBar, n.manualOrder, "Manual &Order", 162, 5, 100);
    c.manualOrder->SetEnabled(false);
    c.up = fw::PlaceControl<fw::SpeedButton>(form, c.toolBar, n.up, 266, 3, 44, 22);
    c.up->SetCaption("Up");
    c.up->SetEnabled(false);
    c.down = fw::PlaceControl<fw::SpeedButton>(form, c.toolBar, n.down, 312, 3, 44, 22);
    c.down->SetCaption("Down");
    c.down->SetEnabled(false);

    // The details of the selected node: hidden until a node is shown.
    c.info = BarePanel(form, page, n.info, fw::Align::alRight, kDetailsWidth);
    // Running top of the current row. The rows fall at 6 and 32 for the names, 62 for the
    // specifications, 88 for the alarms, 112 for the delay and 140 for the heading of the actions,
    // with the list at 156. A row added in between shifts all that follow.
    int top = 6;
    c.ownLabel = DetailLabel(form, c.info, n.ownLabel, n.ownLabelCaption, top);
    c.ownName = NameEdit(form, c.info, n.ownName, top);
    top += 26;
    c.otherLabel = DetailLabel(form, c.info, n.otherLabel, n.otherLabelCaption, top);
    c.otherName = NameEdit(form, c.info, n.otherName, top);
    top += 30;
    c.specs = DetailLabel(form, c.info, n.specs, "Spe&cifications", top);
    // Six characters with one decimal place leave room for a value such as -123.4, which fills the
    // field exactly.
    c.lowerSpec = NumberField(form, c.info, n.lowerSpec, widgets::TPictureDataType::pftDouble, kSpecMask, kFieldLeft,
                              top, kSpecWidth);
    c.lowerSpec->SetDecimalPlaces(1);
    c.lowerSpec->SetVisible(false);
    // The degree sign and the C are separate literals on purpose: a hexadecimal escape takes in
    // every hex digit after it, so "\xB0C" would be read as one number instead of the byte B0 and
    // a letter.
    c.lowerUnit = fw::PlaceLabel(form, c.info, n.lowerUnit,
                                 "\xB0"
                                 "C",
                                 kFieldLeft + kSpecWidth + 2, top + 3);
    c.lowerUnit->SetVisible(false);
    // 136 + 44 + 20 = 200. The lower unit label begins at 182, which leaves it 18 before the upper
    // field starts; the upper field ends at 244 and its unit follows at 246.
    const int upperLeft = kFieldLeft + kSpecWidth + 20;
    c.upperSpec = NumberField(form, c.info, n.upperSpec, widgets::TPictureDataType::pftDouble, kSpecMask, upperLeft,
                              top, kSpecWidth);
    c.upperSpec->SetDecimalPlaces(1);
    c.upperSpec->SetVisible(false);
    c.upperUnit = fw::PlaceLabel(form, c.info, n.upperUnit,
                                 "\xB0"
                                 "C",
                                 upperLeft + kSpecWidth + 2, top + 3);
    c.upperUnit->SetVisible(false);
    top += 26;
    c.alarms = DetailLabel(form, c.info, n.alarms, "&Alarms", top);
    // Each alarm box starts at the same left edge as the limit it belongs to, 136 and 200. Being
    // 60 wide, the first ends at 196 and stays clear of the second.
    c.lowerAlarm = CheckBoxAt(form, c.info, n.lowerAlarm, "Lower", kFieldLeft, top + 2, 60);
    c.lowerAlarm->SetVisible(false);
    c.upperAlarm = CheckBoxAt(form, c.info, n.upperAlarm, "Upper", upperLeft, top + 2, 60);
    c.upperAlarm->SetVisible(false);
    top += 24;
    c.delayLabel = DetailLabel(form, c.info, n.delayLabel, "Reading Storage &Delay", top);
    // A whole number type without decimals. The range is left to the constructor, which sets it
    // after loading for both pages' delay fields.
    c.delay = NumberField(form, c.info, n.delay, widgets::TPictureDataType::pftWord, kDelayMask, kDelayLeft, top, 32);
    c.delay->SetVisible(false);
    c.seconds = fw::PlaceLabel(form, c.info, n.seconds, "seconds", kDelayLeft + 38, top + 3);
    c.seconds->SetVisible(false);
    top += 28;
    // The 3 taken off here cancels the 3 DetailLabel adds, so this heading stands at 140 itself.
    // It belongs to the list below it, not to a field on its right, and the list follows at 156.
    c.actionsLabel = DetailLabel(form, c.info, n.actionsLabel, "Co&rrective Actions", top - 3);
    top += 16;
    c.actions = fw::PlaceControl<widgets::TZivCheckList>(form, c.info, n.actions, kLabelLeft, top,
                                                         kDetailsWidth - 2 * kLabelLeft, kCheckListHeight);
    c.actions->SetTabStop(true);
    c.actions->SetVisible(false);

    // Linked only now, when both ends of each pair exist. A label leads to a single control, so
    // for the specifications and the alarms it is the lower one, and the upper one is reached from
    // there.
    c.ownLabel->SetFocusControl(c.ownName);
    c.otherLabel->SetFocusControl(c.otherName);
    c.specs->SetFocusControl(c.lowerSpec);
    c.alarms->SetFocusControl(c.lowerAlarm);
    c.delayLabel->SetFocusControl(c.delay);
    c.actionsLabel->SetFocusControl(c.actions);

    // The tree fills the rest and keeps its selection marked while the details have the focus.
    c.tree = PageTree(form, page, n.tree);
    c.tree->SetHideSelection(false);
    // The tree is created last but is meant to be the first stop in the page's tab order.
    c.tree->SetTabOrder(0);
}

// Makes one caption, slider and value row. The caption label is the return value, while the slider
// and the value label come back through the reference parameters, so one call sets three of the
// form's fields.
fw::Label* SliderRow(fw::Form* form, fw::GroupBox* group, const char* labelName, const char* caption,
                     widgets::TZivSlider*& slider, const char* sliderName, fw::Label*& value, const char* valueName,
                     const char* valueFormat, int top) {
    fw::Label* label = fw::PlaceLabel(form, group, labelName, caption, 10, top + 5);
    slider = fw::PlaceControl<widgets::TZivSlider>(form, group, sliderName, 76, top, 100, 24);
    // 0 to 255 in steps of 1 is the span of one unsigned byte, shared by contrast, back light and
    // auto off.
    slider->SetRangeLo(0);
    slider->SetRangeHi(255);
    slider->SetStep(1);
    slider->SetTabStop(true);
    // The caption is a printf pattern at this stage, not a value. The constructor must read it
    // before anything writes a real value over it.
    value = fw::PlaceLabel(form, group, valueName, valueFormat, 180, top + 5);
    label->SetFocusControl(slider);
    return label;
}

} // namespace

// Neither case has a file name. True starts the editor in template mode, false in instrument mode.
TfrmDatabase::TfrmDatabase(TfrmMain& mainForm, bool isNew)
    : TfrmDatabase(mainForm, isNew ? EditorMode::kTemplate : EditorMode::kInstrument, std::string()) {}

// An empty name falls back to instrument mode, the same as passing false to the constructor above.
// Pass a real std::string: a string literal converts to bool more readily than to std::string and
// would favour the other overload.
TfrmDatabase::TfrmDatabase(TfrmMain& mainForm, const std::string& fileName)
    : TfrmDatabase(mainForm, fileName.empty() ? EditorMode::kInstrument : EditorMode::kTemplate, fileName) {}

// Does the work for the other two constructors. The order matters: controls first, then ranges and
// formats that need the controls, then handlers, then DoCreate.
TfrmDatabase::TfrmDatabase(TfrmMain& mainForm, EditorMode mode, const std::string& fileName)
    : ChildWindow(&mainForm, ChildWindowClass::kDatabaseEditor), mainForm_(mainForm), mode_(mode) {
    SetFileName(fileName);
    BeginLoading();
    SetUniqueName("frmDatabase");
    try {
        BuildComponents();
    } catch (...) {
        // A destructor does not run for an object whose constructor throws, so loading has to be
        // ended here before the exception travels on. Both paths thus match BeginLoading with
        // exactly one EndLoading.
        EndLoading();
        throw;
    }
    EndLoading();
    // The number fields take their ranges once loading is over (their data types set the defaults first).
    for (widgets::TZivPictureField* delay : {edtProductReadingDelay, edtLocationReadingDelay}) {
        // The limits are given as text. With them a typed 300, which the three-digit mask lets
        // through, lies outside the range.
        delay->SetRangeLoStr("0");
        delay->SetRangeHiStr("255");
    }
    // The slider value labels' design texts are the formats their values are shown with.
    contrastFormat_ = lblDisplayContrastValue->Caption();
    // Kept in members because the label's caption is also where the finished text goes; once a
    // value is shown there, the pattern can no longer be read back from it.
    backLightFormat_ = lblDisplayBackLightValue->Caption();
    autoOffFormat_ = lblDisplayAutoOffValue->Caption();
    // Hooked once the components are in place: a failure while they are made never reaches a handler of this
    // half-made window.
    WireWindowEvents();
    WireNameEvents();
    WireFieldEvents();
    WireOrderEvents();
    WireCorrectiveActionEvents();
    // Comes last, so that whatever it sets off finds the controls, ranges, formats and handlers
    // ready. The destructor has the matching DoDestroy.
    DoCreate();
}

// The records go first, since finding them needs the trees and the active page. The nodes carry
// untyped pointers, so the class has to delete the records itself.
TfrmDatabase::~TfrmDatabase() {
    ReleaseNodeRecords();
    DoDestroy();
}

// Runs once, from the constructor, while loading is on. It makes the controls and gives them their
// fixed texts, but fills in no database content and hooks no handlers.
void TfrmDatabase::BuildComponents() {
    // The window gets its smallest permitted size before any child exists, so the aligned panels
    // and trees are first laid out against real bounds.
    SetBounds(Left(), Top(), kMinimumWidth, kMinimumHeight);

    ZivController1 = fw::Create<widgets::TZivController>(this);
    // EfoBit turns each option into its own bit, and the three are joined into one mask. The call
    // passes the complete set, so an option to be added must join this expression.
    ZivController1->SetName("ZivController1");
    ZivController1->SetEntryOptions(widgets::EfoBit(widgets::efoAutoSelect) | widgets::EfoBit(widgets::efoBeepOnError) |
                                    widgets::EfoBit(widgets::efoInsertPushes));
    ZivController1->SetEpoch(kControllerEpoch);
    TimerDrag = fw::Create<fw::Timer>(this);
    TimerDrag->SetName("TimerDrag");
    // Both timers start switched off, so neither can tick while the window is still being put
    // together.
    TimerDrag->SetEnabled(false);
    TimerDrag->SetInterval(kDragInterval);
    TimerClock = fw::Create<fw::Timer>(this);
    TimerClock->SetName("TimerClock");
    TimerClock->SetEnabled(false);
    TimerClock->SetInterval(kClockInterval);

    btbDatabase = fw::Create<fw::ButtonBar>(this);
    btbDatabase->SetName("btbDatabase");
    // Creating the bar with this form as owner does not place it in the window; the parent is set
    // separately, as the bar does not go through PlaceControl.
    btbDatabase->SetParent(this);
    btbDatabase->SetAlign(fw::Align::alClient);
    btbDatabase->SetAnimationSteps(16);
    btbDatabase->SetAnimationTime(32);
    btbDatabase->SetTabStop(true);
    // The pages are added in the order listed. Code that needs to know a page should go by its
    // tag, which stays the same if the order changes.
    bpgProduct = Page(btbDatabase, "bpgProduct", "&Products", kPageProducts);
    bpgLocation = Page(btbDatabase, "bpgLocation", "Processes/&Locations", kPageLocations);
    bpgUser = Page(btbDatabase, "bpgUser", "&Users", kPageUsers);
    bpgLoggerSettings = Page(btbDatabase, "bpgLoggerSettings", "S&ettings", kPageSettings);
    bpgCorrectiveActions = Page(btbDatabase, "bpgCorrectiveActions", "Co&rrective Actions", kPageCorrectiveActions);

    // The first list binds the form's fields, the second gives their names and captions. They must
    // stay in step with each other and with the order of the two structs, or a control ends up in
    // one field under the name of another.
    BuildPairPage(this, bpgProduct,
                  {pnlTBProducts,
                   btnProductFirst,
                   cbxProductManualOrder,
                   btnProductUp,
                   btnProductDown,
                   pnlProductInfo,
                   lblProduct,
                   edtProductName,
                   lblProductLocation,
                   edtProductLocationName,
                   lblProductSpecs,
                   edtProductLowerSpec,
                   lblProductLowerSpecUnit,
                   edtProductUpperSpec,
                   lblProductUpperSpecUnit,
                   lblProductAlarms,
                   cbxProductLowerSpecAlarm,
                   cbxProductUpperSpecAlarm,
                   lblProductReadingDelay,
                   edtProductReadingDelay,
                   lblProductSeconds,
                   lblProductCorrectiveActions,
                   lcbProductCorrectiveActions,
                   trvProduct},
                  {"pnlTBProducts",
                   "btnProductFirst",
                   "Product F&irst",
                   "cbxProductManualOrder",
                   "btnProductUp",
                   "btnProductDown",
                   "pnlProductInfo",
                   "lblProduct",
                   "Product:",
                   "edtProductName",
                   "lblProductLocation",
                   "Process/Location:",
                   "edtProductLocationName",
                   "lblProductSpecs",
                   "edtProductLowerSpec",
                   "lblProductLowerSpecUnit",
                   "edtProductUpperSpec",
                   "lblProductUpperSpecUnit",
                   "lblProductAlarms",
                   "cbxProductLowerSpecAlarm",
                   "cbxProductUpperSpecAlarm",
                   "lblProductReadingDelay",
                   "edtProductReadingDelay",
                   "lblProductSeconds",
                   "lblProductCorrectiveActions",
                   "lcbProductCorrectiveActions",
                   "trvProduct"});
    // The same builder with the roles swapped: here the location is the page's own name and the
    // product its partner. A layout change in BuildPairPage therefore reaches both pages.
    BuildPairPage(this, bpgLocation,
                  {pnlTBLocations,
                   btnLocationFirst,
                   cbxLocationManualOrder,
                   btnLocationUp,
                   btnLocationDown,
                   pnlLocationInfo,
                   lblLocation,
                   edtLocationName,
                   lblLocationProduct,
                   edtLocationProductName,
                   lblLocationSpecs,
                   edtLocationLowerSpec,
                   lblLocationLowerSpecUnit,
                   edtLocationUpperSpec,
                   lblLocationUpperSpecUnit,
                   lblLocationAlarms,
                   cbxLocationLowerSpecAlarm,
                   cbxLocationUpperSpecAlarm,
                   lblLocationReadingDelay,
                   edtLocationReadingDelay,
                   lblLocationSeconds,
                   lblLocationCorrectiveActions,
                   lcbLocationCorrectiveActions,
                   trvLocation},
                  {"pnlTBLocations",
                   "btnLocationFirst",
                   "Process/Location F&irst",
                   "cbxLocationManualOrder",
                   "btnLocationUp",
                   "btnLocationDown",
                   "pnlLocationInfo",
                   "lblLocation",
                   "Process/Location:",
                   "edtLocationName",
                   "lblLocationProduct",
                   "Product:",
                   "edtLocationProductName",
                   "lblLocationSpecs",
                   "edtLocationLowerSpec",
                   "lblLocationLowerSpecUnit",
                   "edtLocationUpperSpec",
                   "lblLocationUpperSpecUnit",
                   "lblLocationAlarms",
                   "cbxLocationLowerSpecAlarm",
                   "cbxLocationUpperSpecAlarm",
                   "lblLocationReadingDelay",
                   "edtLocationReadingDelay",
                   "lblLocationSeconds",
                   "lblLocationCorrectiveActions",
                   "lcbLocationCorrectiveActions",
                   "trvLocation"});

    // Users: the name, PIN code and password of the selected user beside the user tree.
    pnlUsers = BarePanel(this, bpgUser, "pnlUsers", fw::Align::alRight, kDetailsWidth);
    lblUserName = fw::PlaceLabel(this, pnlUsers, "lblUserName", "User &Name:", kLabelLeft, 9);
    // These fields start 40 further left and are 40 wider than the pair pages' name fields: from
    // 96, 160 wide. They still end at 256, so the right margin is the same on all the pages.
    edtUserName =
        fw::PlaceControl<fw::Edit>(this, pnlUsers, "edtUserName", kFieldLeft - 40, 6, kNameWidth + 40, kEditHeight);
    edtUserName->SetTabStop(true);
    lblPinCode = fw::PlaceLabel(this, pnlUsers, "lblPinCode", "PIN &Code:", kLabelLeft, 35);
    edtPinCode =
        fw::PlaceControl<fw::Edit>(this, pnlUsers, "edtPinCode", kFieldLeft - 40, 32, kNameWidth + 40, kEditHeight);
    edtPinCode->SetTabStop(true);
    // The mask changes only what is displayed; the edit's text remains the real PIN code. The same
    // goes for the password below.
    edtPinCode->SetPasswordChar('*');
    lblPassword = fw::PlaceLabel(this, pnlUsers, "lblPassword", "P&assword:", kLabelLeft, 61);
    edtPassword =
        fw::PlaceControl<fw::Edit>(this, pnlUsers, "edtPassword", kFieldLeft - 40, 58, kNameWidth + 40, kEditHeight);
    edtPassword->SetTabStop(true);
    edtPassword->SetPasswordChar('*');
    // Caps typing at 20 characters, the most the password field accepts.
    edtPassword->SetMaxLength(kPasswordLength);
    lblUserName->SetFocusControl(edtUserName);
    lblPinCode->SetFocusControl(edtPinCode);
    lblPassword->SetFocusControl(edtPassword);
    // Made after the panel, so that client alignment gives the tree the space left of it; the tab
    // order then puts the tree ahead of the panel's fields.
    trvUser = PageTree(this, bpgUser, "trvUser");
    trvUser->SetTabOrder(0);

    // Settings: what the instrument is and how it displays, in two columns of group boxes.
    gbxGeneralInformation = Group(this, bpgLoggerSettings, "gbxGeneralInformation", "General Information", 8, 4, 112);
    // These captions are patterns with %s places for the values: one each for the serial number
    // and product code, two for the battery status. A new wording has to keep the number and order
    // of the places.
    lblSerialNumber = fw::PlaceLabel(this, gbxGeneralInformation, "lblSerialNumber", "Serial number  : %s", 10, 18);
    lblProductCode = fw::PlaceLabel(this, gbxGeneralInformation, "lblProductCode", "Product code  : %s", 10, 34);
    lblBatteryStatus =
        fw::PlaceLabel(this, gbxGeneralInformation, "lblBatteryStatus", "Battery status  : %s remaining (%s)", 10, 50);
    lblLoggerDescription = fw::PlaceLabel(this, gbxGeneralInformation, "lblLoggerDescription", "&Description", 10, 68);
    edtLoggerDescription = fw::PlaceControl<fw::Edit>(this, gbxGeneralInformation, "edtLoggerDescription", 10, 84,
                                                      kColumnWidth - 20, kEditHeight);
    edtLoggerDescription->SetTabStop(true);
    edtLoggerDescription->SetMaxLength(kDescriptionLength);
    lblLoggerDescription->SetFocusControl(edtLoggerDescription);

    // Begins at 120, 4 below the box above, which ends at 4 + 112 = 116. It ends at 234, level
    // with the last box of the second column.
    gbxDisplayControls = Group(this, bpgLoggerSettings, "gbxDisplayControls", "Display Controls", 8, 120, 114);
    // This pattern takes two floating-point values, and the doubled percent sign prints one: 128
    // and 50 give "128 (50%)". The two patterns below take a single value. Rows are 30 apart for
    // sliders 24 high.
    lblDisplayContrast =
        SliderRow(this, gbxDisplayControls, "lblDisplayContrast", "&Contrast", sldDisplayContrast, "sldDisplayContrast",
                  lblDisplayContrastValue, "lblDisplayContrastValue", "%.0f (%.0f%%)", 18);
    lblDisplayBackLight =
        SliderRow(this, gbxDisplayControls, "lblDisplayBackLight", "&Back light", sldDisplayBackLight,
                  "sldDisplayBackLight", lblDisplayBackLightValue, "lblDisplayBackLightValue", "%.0f seconds", 48);
    lblDisplayAutoOff =
        SliderRow(this, gbxDisplayControls, "lblDisplayAutoOff", "&Auto off", sldDisplayAutoOff, "sldDisplayAutoOff",
                  lblDisplayAutoOffValue, "lblDisplayAutoOffValue", "%.0f minutes", 78);

    gbxDisplaySettings =
        Group(this, bpgLoggerSettings, "gbxDisplaySettings", "Display Settings", kSecondColumn, 4, 112);
    lblTempScale = fw::PlaceLabel(this, gbxDisplaySettings, "lblTempScale", "Temperatures &in", 10, 21);
    lucTempScale = fw::PlaceControl<fw::ComboBox>(this, gbxDisplaySettings, "lucTempScale", 110, 18, 128, 21);
    // A drop-down list accepts only its own items, so no free text can get in. Celsius is at
    // position 0 and Fahrenheit at 1; code that works by position depends on the order in which
    // they are added.
    lucTempScale->SetStyle(fw::ComboBoxStyle::csDropDownList);
    lucTempScale->SetTabStop(true);
    // Split after the escape for the same reason as the unit labels: both C and F are hex digits
    // and would be swallowed by it.
    lucTempScale->Items().Add("Celsius (\xB0"
                              "C)");
    lucTempScale->Items().Add("Fahrenheit (\xB0"
                              "F)");
    lblTempScale->SetFocusControl(lucTempScale);
    lblDateFormat = fw::PlaceLabel(this, gbxDisplaySettings, "lblDateFormat", "F&ormat of date", 10, 47);
    lucDateFormat = fw::PlaceControl<fw::ComboBox>(this, gbxDisplaySettings, "lucDateFormat", 110, 44, 128, 21);
    lucDateFormat->SetStyle(fw::ComboBoxStyle::csDropDownList);
    lucDateFormat->SetTabStop(true);
    // Day first is position 0 and month first is position 1.
    lucDateFormat->Items().Add("DD/MM/YY");
    lucDateFormat->Items().Add("MM/DD/YY");
    lblDateFormat->SetFocusControl(lucDateFormat);
    cbx24HourTime = CheckBoxAt(this, gbxDisplaySettings, "cbx24HourTime", "&24 Hour time format", 10, 70, 180);
    // Choices the instrument does not offer: kept, never shown.
    cbx4DigitYears = CheckBoxAt(this, gbxDisplaySettings, "cbx4DigitYears", "&Year has 4 digits", 120, 70, 120);
    // Hidden and disabled both, so the box can be neither seen nor reached by keyboard.
    cbx4DigitYears->SetVisible(false);
    cbx4DigitYears->SetEnabled(false);
    // Shares its place with the four-digit year box and overlaps the 24-hour box, which runs from
    // 10 to 190. That does no harm while both stay hidden; showing either one needs a new position
    // first.
    cbxShowSeconds = CheckBoxAt(this, gbxDisplaySettings, "cbxShowSeconds", "&Show seconds", 120, 70, 120);
    cbxShowSeconds->SetVisible(false);
    cbxShowSeconds->SetEnabled(false);
    lblToday = fw::PlaceLabel(this, gbxDisplaySettings, "lblToday", "Today is:", 10, 92);
    // Starts empty, next to its fixed caption, and has its own label so that the date can change
    // without touching "Today is:".
    lblDate = fw::PlaceLabel(this, gbxDisplaySettings, "lblDate", "", 64, 92);

    gbxDateTime = Group(this, bpgLoggerSettings, "gbxDateTime", "Date and Time", kSecondColumn, 120, 62);
    // The two buttons share the group box as parent, the usual way to make radio buttons exclude
    // each other. Neither is chosen here.
    rbTimeClockNoChange =
        fw::PlaceControl<fw::RadioButton>(this, gbxDateTime, "rbTimeClockNoChange", 10, 18, 220, kCheckHeight);
    rbTimeClockNoChange->SetCaption("&No change");
    rbTimeClockNoChange->SetTabStop(true);
    rbTimeClockMatchLocale =
        fw::PlaceControl<fw::RadioButton>(this, gbxDateTime, "rbTimeClockMatchLocale", 10, 38, 220, kCheckHeight);
    rbTimeClockMatchLocale->SetCaption("&Match computer date and time");
    rbTimeClockMatchLocale->SetTabStop(true);

    // Stands 4 below the date and time box, which ends at 120 + 62 = 182, and ends at 186 + 48 =
    // 234.
    gbxPowerSettings = Group(this, bpgLoggerSettings, "gbxPowerSettings", "Power Settings", kSecondColumn, 186, 48);
    cbxRechargeBattery =
        CheckBoxAt(this, gbxPowerSettings, "cbxRechargeBattery", "&Re-chargable batteries installed", 10, 20, 220);

    // Corrective actions: the name of the selected one beside their tree.
    pnlCorrectiveActions =
        BarePanel(this, bpgCorrectiveActions, "pnlCorrectiveActions", fw::Align::alRight, kDetailsWidth);
    lblCorrectiveAction =
        fw::PlaceLabel(this, pnlCorrectiveActions, "lblCorrectiveAction", "Corrective &Action:", kLabelLeft, 9);
    // The field goes below its label and spans the panel: 264 - 2 * 8 = 248 wide, more than double
    // the 120 of a name field on the pair pages.
    edtCorrectiveAction = fw::PlaceControl<fw::Edit>(this, pnlCorrectiveActions, "edtCorrectiveAction", kLabelLeft, 26,
                                                     kDetailsWidth - 2 * kLabelLeft, kEditHeight);
    edtCorrectiveAction->SetTabStop(true);
    lblCorrectiveAction->SetFocusControl(edtCorrectiveAction);
    trvCorrectiveActions = PageTree(this, bpgCorrectiveActions, "trvCorrectiveActions");
    trvCorrectiveActions->SetTabOrder(0);

    // Chosen once all five pages have their contents. No handlers are hooked yet, so the switch
    // reaches none of this window's own; from here ActivePageTag returns the products tag.
    btbDatabase->SetActivePage(bpgProduct);
}

// Frees the pair and user records and clears every node's pointer in those three trees, leaving
// the nodes in place. A second call finds only null pointers and frees nothing.
void TfrmDatabase::ReleaseNodeRecords() {
    // A pair hangs on its child node in both trees: it is freed through the tree of the active page and only
    // detached from the other. A pair found in the second tree alone (the trees disagree) is freed there, so
    // that none is freed twice and none is lost.
    std::unordered_set<DatabaseEntry*> freed;
    // Any page other than the locations page, including none at all, puts the product tree first.
    const bool locationsActive = ActivePageTag() == kPageLocations;
    // For a pair in both trees, the first visit inserts its address and deletes it; at the second
    // visit the insert reports a duplicate, so the node is only detached. The set compares
    // addresses and never reads a freed record.
    for (fw::TreeView* tree :
         {locationsActive ? trvLocation : trvProduct, locationsActive ? trvProduct : trvLocation}) {
        if (tree == nullptr) {
            continue;
        }
        // The walk covers child nodes as well as top-level ones. It can go on after a delete
        // because only the record is freed, not the node.
        for (fw::TreeNode* node = tree->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            auto* entry = static_cast<DatabaseEntry*>(node->Data());
            // Cleared before the delete, so no node is left pointing at its own freed record. The
            // pointer is cleared for top-level nodes too.
            node->SetData(nullptr);
            // Only nodes below the top level own a pair. What a top-level node carries is not
            // freed here, so its owner must see to that elsewhere.
            if (entry != nullptr && node->Level() > 0 && freed.insert(entry).second) {
                delete entry;
            }
        }
    }
    if (trvUser != nullptr) {
        // User nodes are treated alike at every level, with no check for duplicates: each record
        // must hang on one node only, or it would be deleted twice. Deleting a null pointer does
        // nothing, so nodes without a record need no test.
        for (fw::TreeNode* node = trvUser->GetFirstNode(); node != nullptr; node = node->GetNext()) {
            delete static_cast<DatabaseUser*>(node->Data());
            node->SetData(nullptr);
        }
    }
}

// Returns 0 when there is no bar or no active page, so callers may ask at any stage and need no
// null checks of their own.
int TfrmDatabase::ActivePageTag() const {
    return btbDatabase != nullptr && btbDatabase->ActivePage() != nullptr ? btbDatabase->ActivePage()->Tag() : 0;
}

// Read anew from information_ on each call and returned as a separate string, so the result
// follows the record's present contents and callers should not expect an earlier copy to change
// with it.
std::string TfrmDatabase::IdentityText() const {
    return RecordText(information_.Data(), 52, 16);
}

} // namespace kx::app
