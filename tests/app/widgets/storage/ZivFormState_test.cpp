// Form state and component state on real forms offscreen, kept through a registry store in a real settings
// file of a scratch settings folder: a form moved, resized and maximised is saved when it closes and comes
// back as it was when a form of the same class is created; the stored texts are checked in the file; the
// restore's edge cases (another resolution, a rectangle that is no rectangle, the show commands, the
// no-size option, a store that goes away) each run on a fresh form with values put into the file first.
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/storage/ZivFormState.h"
#include "app/widgets/storage/ZivStores.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Form.h"
#include "framework/Screen.h"
#include "framework/qt/Peer.h"
#include "platform/SettingsStore.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kx::widgets {
namespace {

// The tests give this key to their stores, and each section becomes a subkey of it. Checks that go
// straight to the file therefore look under Software\Kestralogix\Tests\MainForm, with single
// backslashes once the literals are read.
constexpr const char* kKeyName = "Software\\Kestralogix\\Tests";
constexpr const char* kSection = "MainForm";
const std::string kSectionKey = std::string(kKeyName) + "\\" + kSection;

// The window whose state is kept. A class of its own, so that its default section is its class name.
class TStateTestForm : public fw::Form {
public:
    using fw::Form::Form;
};

using Values = std::map<std::string, std::string>;

// The fixture owns the forms, so they outlive the test body unless a test calls Free. A handler
// that writes to a local of the test is safe after the body only if closing and freeing the form
// no longer call it.
class FormStateTest : public ::testing::Test {
protected:
    FormStateTest() {
        // This has to come before the first store or File() call, because both must reach the
        // settings under the scratch folder rather than the user's own.
        environment.Set("KESTRALOGIX_CONFIG_DIR", folder.Path().c_str());
        // Errors that the framework catches while it runs events end up in handled, so a test can
        // ask for an empty list or for one particular message. The lambda captures this, which is
        // why the destructor has to put the old handler back.
        previousHandler = fw::SetExceptionHandler(
            [this](fw::Object*, const std::exception& error) { handled.push_back(error.what()); });
    }
    // The forms go first because freeing one can still save its state, and that needs the scratch
    // folder and the handler in place. Only then is the main form cleared and the old handler
    // restored.
    ~FormStateTest() override {
        forms.clear();
        fw::SetMainForm(nullptr);
        fw::SetExceptionHandler(previousHandler);
    }

    // Plain pointers that own nothing: the form belongs to forms, and the components belong to the
    // form they were created on. After Free(form) every pointer here dangles, and after delete
    // b.state or delete b.store that one does.
    struct Built {
        TStateTestForm* form = nullptr;
        TZivRegistryStore* store = nullptr;
        TZivFormState* state = nullptr;
        fw::Edit* edit1 = nullptr;
        fw::Edit* edit2 = nullptr;
    };

    // A form as a program makes it: components built while loading, then its OnCreate. Prepare runs while
    // the form is loading, before the state component hooks the form.
    Built Make(TZivFormStateOptions options = OptionBit(TZivFormStateOption::fsState) |
                                              OptionBit(TZivFormStateOption::fsPosition),
               const std::function<void(Built&)>& prepare = {}) {
        Built b;
        forms.push_back(std::make_unique<TStateTestForm>(nullptr));
        b.form = forms.back().get();
        // The state component hooks the form at the end of loading, so it must be created between
        // BeginLoading and EndLoading. One made later stays unhooked and neither restores nor
        // saves by itself.
        b.form->BeginLoading();
        // Left 20 plus width 320 and top 20 plus height 240 give the rectangle 20,20,340,260,
        // which kUnchanged repeats. Change both together.
        b.form->SetBounds(20, 20, 320, 240);
        b.edit1 = fw::Create<fw::Edit>(b.form);
        b.edit1->SetName("Edit1");
        b.edit1->SetParent(b.form);
        b.edit1->SetBounds(10, 10, 120, 24);
        b.edit2 = fw::Create<fw::Edit>(b.form);
        b.edit2->SetName("Edit2");
        b.edit2->SetParent(b.form);
        b.edit2->SetBounds(10, 50, 120, 24);
        b.store = fw::Create<TZivRegistryStore>(b.form);
        b.store->SetKeyName(kKeyName);
        b.state = fw::Create<TZivFormState>(b.form);
        b.state->SetSection(kSection);
        b.state->SetStorage(b.store);
        b.state->SetOptions(options);
        // Coming after the default set-up, prepare can override the key, the border or the
        // activity. Event handlers it puts on the form are the ones the state component later
        // chains to.
        if (prepare) {
            prepare(b);
        }
        // Hooks the form's events, keeping the handlers found there. The DoCreate that follows
        // runs the form's own OnCreate and then the restore, so values must be in the file before
        // Make is called.
        b.form->EndLoading();
        b.form->DoCreate();
        return b;
    }

    // Destroys the form together with its components, and a state not yet saved is written on the
    // way. The loop returns straight after erase because the iterator is no longer valid; a form
    // that is not in the list is ignored.
    void Free(TStateTestForm* form) {
        for (auto it = forms.begin(); it != forms.end(); ++it) {
            if (it->get() == form) {
                forms.erase(it);
                return;
            }
        }
    }

    static platform::SettingsStore File() { return platform::SettingsStore::CurrentUser(); }
    // An item that is missing gives an empty optional, so EXPECT_FALSE(Stored(...)) checks that
    // nothing was written, which is not the same as an empty text.
    static std::optional<std::string> Stored(const std::string& item) { return File().ReadText(kSectionKey, item); }
    // Writes the named items and leaves others in the section as they were. A failed ASSERT_TRUE
    // marks the test as failed but leaves just this function, so the test body carries on.
    static void Put(const Values& values) {
        for (const auto& [item, value] : values) {
            ASSERT_TRUE(File().WriteValue(kSectionKey, item, value));
        }
    }

    // Members are destroyed in reverse order, so the folder is removed last, after the environment
    // variable is back and the forms are gone.
    test::TempDir folder{"form-state"};
    test::ScopedEnvironment environment;
    fw::ExceptionHandler previousHandler;
    std::vector<std::string> handled;
    std::vector<std::unique_ptr<TStateTestForm>> forms;
};

TEST_F(FormStateTest, AMaximisedFormIsSavedOnCloseAndComesBackMaximisedWithItsNormalRectangle) {
    Built first = Make();
    first.form->Show();
    fw::ProcessMessages();
    // The bounds are set while the window is still normal: 40 + 300 = 340 and 30 + 200 = 230.
    // Maximising afterwards must leave this rectangle as the normal one, and it is what gets saved
    // instead of the maximised bounds.
    first.form->SetBounds(40, 30, 300, 200);
    fw::ProcessMessages();
    first.form->SetWindowState(fw::WindowState::wsMaximized);
    fw::ProcessMessages();
    ASSERT_EQ(first.form->GetWindowState(), fw::WindowState::wsMaximized);
    // Read before closing, because the stored Flags are compared with what the window reported
    // while it was maximised.
    const fw::WindowPlacement before = first.form->GetWindowPlacement();
    EXPECT_EQ(before.NormalPosition, (fw::Rect{40, 30, 340, 230}));

    EXPECT_FALSE(Stored("ShowCmd")) << "nothing is saved before the form closes";
    first.form->Close();
    fw::ProcessMessages();
    // Close hides the form without freeing it, so the state component and the colour can still be
    // read here. They have to be read before Free.
    EXPECT_TRUE(first.state->Saved());
    EXPECT_EQ(Stored("Flags"), std::to_string(before.Flags));
    EXPECT_EQ(Stored("ShowCmd"), "3");
    EXPECT_EQ(Stored("NormalPos"), "40,30,340,230");
    EXPECT_EQ(Stored("PixelsPerInch"), "96");
    // The colour is written although the options lack fsColor; that option decides whether it is
    // read back.
    EXPECT_EQ(Stored("Color"), std::to_string(first.form->GetColor()));
    EXPECT_FALSE(Stored("DefaultMonitor")) << "written only with fsDefaultMonitor";
    EXPECT_FALSE(Stored("ActiveControl")) << "written only with fsActiveControl";
    Free(first.form);

    Built second = Make();
    // Nothing has been shown yet: the restore already happened in DoCreate inside Make. The same
    // checks are repeated after Show to prove that creating the visible window does not undo it.
    EXPECT_TRUE(second.state->Restored());
    EXPECT_EQ(second.form->GetWindowState(), fw::WindowState::wsMaximized);
    EXPECT_EQ(second.form->GetWindowPlacement().NormalPosition, (fw::Rect{40, 30, 340, 230}));
    EXPECT_EQ(second.form->Position(), fw::FormPosition::poDesigned);
    second.form->Show();
    fw::ProcessMessages();
    EXPECT_EQ(second.form->GetWindowState(), fw::WindowState::wsMaximized);
    EXPECT_EQ(second.form->GetWindowPlacement().NormalPosition, (fw::Rect{40, 30, 340, 230}));
    EXPECT_TRUE(handled.empty()) << handled.front();
}

// What a fresh form (at 20,20 sized 320 x 240, sizeable, not the main form) looks like after its state
// component restored values put into the file first.
struct RestoreCase {
    // Doubles as the suffix of the test's name, so it must be unique among the cases and consist
    // of letters, digits and underscores, as GoogleTest demands.
    const char* name;
    Values values;
    TZivFormStateOptions options;
    // Set while the form is loading, because the restore looks at the border to decide whether the
    // stored size may be applied.
    fw::FormBorderStyle border;
    // Left, top, right and bottom, not a width and height; SetBounds in Make takes the latter
    // form.
    fw::Rect bounds;
    fw::WindowState state;
};

// GoogleTest finds this through the namespace of RestoreCase, so it must stay beside the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* out) {
    *out << c.name;
}

constexpr TZivFormStateOptions kStatePos =
    OptionBit(TZivFormStateOption::fsState) | OptionBit(TZivFormStateOption::fsPosition);
constexpr fw::Rect kUnchanged{20, 20, 340, 260};

// FormStateTest is a plain fixture, so the parameter comes in through WithParamInterface as a
// second base.
class FormStateRestoreTest : public FormStateTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(FormStateRestoreTest, RestoresWhatTheFileHolds) {
    const RestoreCase& c = GetParam();
    // Most cases put no PixelsPerInch in the file, which does not stop the restore; a stored value
    // that differs from the screen's 96 does.
    Put(c.values);
    Built b = Make(c.options, [&](Built& built) { built.form->SetBorderStyle(c.border); });
    // Where the size is not taken from the file, the form keeps 320 x 240 at the stored corner.
    // With a fixed border 50,60 gives 50 + 320 = 370 and 60 + 240 = 300; with fsNoSize 100,50
    // gives 420 and 290, and two numbers are enough.
    EXPECT_EQ(b.form->BoundsRect(), c.bounds);
    // The stored show command decides the state: 2 and 6 minimise, 3 maximises, and 1 and 7 are
    // normal. A number above 9, such as 12, or a text such as max falls back to normal.
    EXPECT_EQ(b.form->GetWindowState(), c.state);
    EXPECT_TRUE(handled.empty()) << handled.front();
}

const fw::FormBorderStyle kSizeable = fw::FormBorderStyle::bsSizeable;
const fw::WindowState kNormal = fw::WindowState::wsNormal;

// The odd rectangles test the arithmetic. In "x, 70, 99999999999, y" just 70 is a usable number,
// so the other three sides keep 20, 340 and 260. From 2000000000 down to -2000000000 the height is
// -4000000000, which 32 bits would wrap to the plausible 294967296, so the difference must be
// checked in a wider type or before subtracting. With fsNoSize a corner at 2147483647 leaves no
// room to add the form's width of 320.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormStateRestoreTest,
    ::testing::Values(
        RestoreCase{"Restored",
                    {{"PixelsPerInch", "96"}, {"NormalPos", "50,60,450,360"}, {"ShowCmd", "1"}},
                    kStatePos,
                    kSizeable,
                    {50, 60, 450, 360},
                    kNormal},
        RestoreCase{"OtherResolutionRestoresNothing",
                    {{"PixelsPerInch", "120"}, {"NormalPos", "50,60,450,360"}, {"ShowCmd", "3"}},
                    kStatePos,
                    kSizeable,
                    kUnchanged,
                    kNormal},
        RestoreCase{"RightNotAboveLeftChangesNothing",
                    {{"NormalPos", "300,60,300,360"}},
                    kStatePos,
                    kSizeable,
                    kUnchanged,
                    kNormal},
        RestoreCase{"RightBelowLeftChangesNothing",
                    {{"NormalPos", "300,60,100,360"}},
                    kStatePos,
                    kSizeable,
                    kUnchanged,
                    kNormal},
        RestoreCase{"NumbersThatAreNoNumbersKeepTheCurrentOnes",
                    {{"NormalPos", "x, 70, 99999999999, y"}},
                    kStatePos,
                    kSizeable,
                    {20, 70, 340, 260},
                    kNormal},
        RestoreCase{"HeightBeyondTheCoordinatesChangesNothing",
                    {{"NormalPos", "0,2000000000,100,-2000000000"}},
                    kStatePos,
                    kSizeable,
                    kUnchanged,
                    kNormal},
        RestoreCase{"NoSizeCornerBeyondTheCoordinatesChangesNothing",
                    {{"NormalPos", "2147483647,2147483647"}},
                    kStatePos | OptionBit(TZivFormStateOption::fsNoSize),
                    kSizeable,
                    kUnchanged,
                    kNormal},
        RestoreCase{"FixedBorderKeepsTheSize",
                    {{"NormalPos", "50,60,450,360"}},
                    kStatePos,
                    fw::FormBorderStyle::bsSingle,
                    {50, 60, 370, 300},
                    kNormal},
        RestoreCase{"NoSizeMovesOnly",
                    {{"NormalPos", "100, 50"}},
                    kStatePos | OptionBit(TZivFormStateOption::fsNoSize),
                    kSizeable,
                    {100, 50, 420, 290},
                    kNormal},
        RestoreCase{"ShowCmd7IsNormal", {{"ShowCmd", "7"}}, kStatePos, kSizeable, kUnchanged, kNormal},
        RestoreCase{
            "ShowCmd6IsMinimised", {{"ShowCmd", "6"}}, kStatePos, kSizeable, kUnchanged, fw::WindowState::wsMinimized},
        RestoreCase{
            "ShowCmd2IsMinimised", {{"ShowCmd", "2"}}, kStatePos, kSizeable, kUnchanged, fw::WindowState::wsMinimized},
        RestoreCase{
            "ShowCmd3IsMaximised", {{"ShowCmd", "3"}}, kStatePos, kSizeable, kUnchanged, fw::WindowState::wsMaximized},
        RestoreCase{"ShowCmdAbove9IsNormal", {{"ShowCmd", "12"}}, kStatePos, kSizeable, kUnchanged, kNormal},
        RestoreCase{"ShowCmdNotANumberIsNormal", {{"ShowCmd", "max"}}, kStatePos, kSizeable, kUnchanged, kNormal},
        RestoreCase{"PositionOnlyLeavesTheState",
                    {{"NormalPos", "50,60,450,360"}, {"ShowCmd", "3"}},
                    OptionBit(TZivFormStateOption::fsPosition),
                    kSizeable,
                    {50, 60, 450, 360},
                    kNormal},
        RestoreCase{"StateOnlyLeavesThePosition",
                    {{"NormalPos", "50,60,450,360"}, {"ShowCmd", "3"}},
                    OptionBit(TZivFormStateOption::fsState),
                    kSizeable,
                    kUnchanged,
                    fw::WindowState::wsMaximized},
        RestoreCase{"NeitherStateNorPositionRestoresNothing",
                    {{"NormalPos", "50,60,450,360"}, {"ShowCmd", "3"}},
                    OptionBit(TZivFormStateOption::fsColor),
                    kSizeable,
                    kUnchanged,
                    kNormal}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// The program's main window as the program makes it: the store's key is set at run time in the form's own
// OnCreate (before the restore); the form is moved, maximised and closed through its window's close box, and
// made again. The texts are checked in the file, and nothing goes under the key the program's name gives.
TEST_F(FormStateTest, TheMainWindowKeepsItsPlaceThroughItsCloseBoxUnderTheKeySetAtRunTime) {
    // The program path is global to the process, so it is kept here and put back at the end for
    // the tests that follow.
    const std::string savedProgramPath = fw::ProgramPath();
    fw::SetProgramPath("/opt/meter/Meter.exe");
    const auto makeMain = [this] {
        return Make(kStatePos, [](Built& built) {
            // With an empty key name the store would take its key from the program, here
            // Software\Meter. The form's OnCreate sets the real key, which works because that
            // handler runs before the restore.
            built.store->SetKeyName("");
            fw::SetMainForm(built.form);
            built.form->OnCreate = [store = built.store](fw::Object*) { store->SetKeyName(kKeyName); };
        });
    };

    Built first = makeMain();
    first.form->Show();
    fw::ProcessMessages();
    first.form->SetBounds(60, 40, 400, 300);
    fw::ProcessMessages();
    first.form->SetWindowState(fw::WindowState::wsMaximized);
    fw::ProcessMessages();
    const uint32_t flags = first.form->GetWindowPlacement().Flags;
    // Closes the window from the Qt side, as its close box does, instead of calling the form's
    // Close. The flags were read beforehand because the maximised window is needed for them.
    fw::qt::PeerOf(first.form->Handle())->close();
    fw::ProcessMessages();
    EXPECT_TRUE(first.state->Saved()) << "the main form's close ends the program and saves on the way";
    // Zero means that each opening of the store during restore and save was matched by a closing.
    EXPECT_EQ(first.store->OpenCount(), 0);
    EXPECT_EQ(Stored("Flags"), std::to_string(flags));
    EXPECT_EQ(Stored("ShowCmd"), "3");
    EXPECT_EQ(Stored("NormalPos"), "60,40,460,340");
    EXPECT_EQ(Stored("PixelsPerInch"), "96");
    EXPECT_EQ(Stored("Color"), std::to_string(first.form->GetColor()));
    EXPECT_FALSE(File().Read().HasKey("Software\\Meter")) << "the run-time key wins over the program's name";
    Free(first.form);

    Built second = makeMain();
    EXPECT_EQ(second.form->GetWindowState(), fw::WindowState::wsMaximized);
    second.form->Show();
    fw::ProcessMessages();
    EXPECT_EQ(second.form->GetWindowState(), fw::WindowState::wsMaximized);
    // Leaving the maximised state shows whether the normal rectangle really came back: 60 + 400 =
    // 460 and 40 + 300 = 340. Closing from here must store show command 1 with the same rectangle.
    second.form->SetWindowState(fw::WindowState::wsNormal);
    fw::ProcessMessages();
    EXPECT_EQ(second.form->BoundsRect(), (fw::Rect{60, 40, 460, 340}));
    fw::qt::PeerOf(second.form->Handle())->close();
    fw::ProcessMessages();
    EXPECT_EQ(Stored("ShowCmd"), "1");
    EXPECT_EQ(Stored("NormalPos"), "60,40,460,340");
    EXPECT_EQ(second.store->OpenCount(), 0);
    EXPECT_TRUE(handled.empty()) << handled.front();
    fw::SetProgramPath(savedProgramPath);
}

TEST_F(FormStateTest, ValuesFromAnotherResolutionAreOverwrittenByTheNextSave) {
    // The stored 120 differs from the screen's 96, so the whole restore is skipped, the colour
    // included, even though fsColor is set.
    Put({{"PixelsPerInch", "120"}, {"NormalPos", "50,60,450,360"}, {"ShowCmd", "3"}, {"Color", "255"}});
    Built b = Make(kStatePos | OptionBit(TZivFormStateOption::fsColor));
    EXPECT_EQ(b.form->BoundsRect(), kUnchanged);
    EXPECT_NE(b.form->GetColor(), 255);
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    // Read straight after Close without processing messages, since the save happens inside the
    // call. The skipped restore does not block it, so the next start finds values for 96.
    EXPECT_EQ(Stored("PixelsPerInch"), "96");
    EXPECT_EQ(Stored("NormalPos"), "20,20,340,260");
    EXPECT_EQ(Stored("ShowCmd"), "1");
    EXPECT_EQ(Stored("Color"), std::to_string(b.form->GetColor()));
}

TEST_F(FormStateTest, ARectangleLargerThanTheDesktopIsCutToIt) {
    // Each side spans 2000000000, which still fits in 32 bits, so the rectangle counts as valid
    // and is cut down instead of being refused.
    Put({{"NormalPos", "-1000000000,-1000000000,1000000000,1000000000"}});
    Built b = Make();
    const fw::Size frame = fw::FrameSize(fw::FormBorderStyle::bsSizeable);
    // The corner stays where it was stored and just the size is limited. On an 800 x 600 desktop
    // with a frame of 4, the width would be 800 + 2 * 4 = 808, and the right side -999999192.
    EXPECT_EQ(b.form->BoundsRect(),
              (fw::Rect{-1000000000, -1000000000, -1000000000 + fw::Screen::Width() + 2 * frame.Width,
                        -1000000000 + fw::Screen::Height() + 2 * frame.Height}))
        << "the desktop with the frame on both sides";
    b.form->Show(); // a window of that size fits in memory
    fw::ProcessMessages();
    EXPECT_TRUE(handled.empty()) << handled.front();
}

TEST_F(FormStateTest, ColourAndDefaultMonitorComeBackWithTheirOptions) {
    Put({{"Color", "255"}, {"DefaultMonitor", "1"}});
    Built b =
        Make(kStatePos | OptionBit(TZivFormStateOption::fsColor) | OptionBit(TZivFormStateOption::fsDefaultMonitor));
    EXPECT_EQ(b.form->GetColor(), 255);
    EXPECT_EQ(b.form->GetDefaultMonitor(), fw::DefaultMonitor::dmPrimary);

    Put({{"Color", "65280"}, {"DefaultMonitor", "primary"}});
    // The first form stays alive until the fixture is torn down, so a save made when it is freed
    // cannot disturb the checks below.
    Built other = Make(kStatePos | OptionBit(TZivFormStateOption::fsDefaultMonitor));
    EXPECT_NE(other.form->GetColor(), 65280) << "the colour is restored only with fsColor";
    EXPECT_EQ(other.form->GetDefaultMonitor(), fw::DefaultMonitor::dmActiveForm) << "text that is no number";

    other.form->Show();
    fw::ProcessMessages();
    other.form->Close();
    // The unreadable text left the form at dmActiveForm, and saving replaces it with that value's
    // number, 3.
    EXPECT_EQ(Stored("DefaultMonitor"), "3");
}

TEST_F(FormStateTest, TheMainFormMinimisesTheApplicationInsteadOfItself) {
    // Show command 6 would minimise an ordinary form at once. For the main form it becomes a
    // posted request to the application, which the later ProcessMessages delivers.
    Put({{"ShowCmd", "6"}, {"Color", "255"}});
    Built b =
        Make(kStatePos | OptionBit(TZivFormStateOption::fsColor), [](Built& built) { fw::SetMainForm(built.form); });
    EXPECT_NE(b.form->GetWindowState(), fw::WindowState::wsMinimized) << "the minimise is only posted";
    EXPECT_NE(b.form->GetColor(), 255) << "the rest of the restore is skipped";
    b.form->Show();
    fw::ProcessMessages();
    EXPECT_TRUE(fw::IsApplicationMinimized());

    // Called directly, so no close is involved. The form's own state is not what gets stored: the
    // minimised application turns the 6 in the file into 2.
    b.state->SaveState();
    EXPECT_EQ(Stored("ShowCmd"), "2") << "the main form of a minimised application is saved minimised";
    fw::SetMainForm(nullptr);
}

TEST_F(FormStateTest, HookedEventsChainToTheFormsOwnHandlers) {
    std::vector<std::string> calls;
    Put({{"NormalPos", "50,60,450,360"}});
    Built b = Make(kStatePos, [&](Built& built) {
        // The stored left is 50, so reading 20 here proves that the restore has not run yet.
        built.form->OnCreate = [&, form = built.form](fw::Object*) {
            calls.push_back("OnCreate at " + std::to_string(form->Left()));
        };
        built.form->OnCloseQuery = [&](fw::Object*, bool&) { calls.push_back("OnCloseQuery"); };
        built.form->OnDestroy = [&](fw::Object*) { calls.push_back("OnDestroy"); };
        built.state->OnRestoreState = [&](fw::Object*) { calls.push_back("OnRestoreState"); };
        built.state->OnSaveState = [&](fw::Object*) { calls.push_back("OnSaveState"); };
    });
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    // Freed before the comparison so that OnDestroy is in the list, and while calls still exists,
    // because the handlers hold a reference to it.
    Free(b.form);
    EXPECT_EQ(calls, (std::vector<std::string>{"OnCreate at 20", "OnRestoreState", "OnCloseQuery", "OnSaveState",
                                               "OnDestroy"}))
        << "the form's own OnCreate runs before the restore; saved on close, not again on destroy";
}

TEST_F(FormStateTest, AStateComponentFreedAloneGivesTheFormItsHandlersBack) {
    int ownCloseQueries = 0;
    Built b = Make(kStatePos,
                   [&](Built& built) { built.form->OnCloseQuery = [&](fw::Object*, bool&) { ++ownCloseQueries; }; });
    // The component has to take its hooks off the form as it dies; otherwise the Close below would
    // call into a deleted object.
    delete b.state;
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    Free(b.form);
    // Exactly one call shows that the form's handler was neither lost nor run twice.
    EXPECT_EQ(ownCloseQueries, 1);
    EXPECT_FALSE(Stored("NormalPos")) << "no one saves any more";
}

// Two state components on one form: the first one hooked the form, the second one hooked it over the first.
// Freeing the first alone must neither unhook the second nor leave the form calling into the freed one once
// the second is freed too.
TEST_F(FormStateTest, TwoStateComponentsFreedOneAfterTheOtherLeaveTheFormItsOwnHandler) {
    int ownCloseQueries = 0;
    TZivComponentState* fields = nullptr;
    Built b = Make(kStatePos, [&](Built& built) {
        built.form->OnCloseQuery = [&](fw::Object*, bool&) { ++ownCloseQueries; };
        // Created after the form state component, so it hooks on top: a close goes to fields, then
        // to b.state, then to the form's own handler. Deleting b.state takes out the middle link.
        fields = fw::Create<TZivComponentState>(built.form);
        fields->SetSection("Fields");
        fields->SetStorage(built.store);
        fw::StringList items;
        items.Add("Edit1.Text");
        fields->SetStoredProperties(items);
    });
    delete b.state;
    b.edit1->SetText("kept");
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    EXPECT_EQ(ownCloseQueries, 1);
    EXPECT_EQ(File().ReadText(std::string(kKeyName) + "\\Fields", "Edit1.Text"), "kept")
        << "the second component still saves";
    EXPECT_FALSE(Stored("NormalPos")) << "the freed one does not";

    // Now the upper hook goes too, and it must not hand the form the handler of b.state that it
    // once saved. The second close raises the count from 1 to 2, one call for each close.
    delete fields;
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    EXPECT_EQ(ownCloseQueries, 2);
    EXPECT_FALSE(b.form->Visible());
    // Runs the destroy event here, not at teardown, so that an error from a stale hook would still
    // be seen by the check of handled.
    b.form->DoDestroy();
    EXPECT_TRUE(handled.empty()) << handled.front();
}

TEST_F(FormStateTest, APersistentStateKeepsAllPublishedPropertiesOfAnObject) {
    Built b = Make();
    auto* persistent = fw::Create<TZivPersistentState>(b.form);
    b.edit1->SetText("saved text");
    // This component hooks nothing: the caller passes the object and the section, and saving
    // happens at the call.
    persistent->SaveState(b.edit1, "Edit");
    EXPECT_FALSE(File().ReadText(std::string(kKeyName) + "\\Edit", "Text")) << "without a store nothing is stored";
    persistent->SetStorage(b.store);
    persistent->SaveState(b.edit1, "Edit");
    EXPECT_EQ(File().ReadText(std::string(kKeyName) + "\\Edit", "Text"), "saved text");
    b.edit2->SetText("other");
    // The section name is not tied to the object, so what was saved from one edit can be restored
    // into another.
    persistent->RestoreState(b.edit2, "Edit");
    EXPECT_EQ(b.edit2->Text(), "saved text");
    // The deleted store is dropped from the component, so Storage() returns null instead of a
    // dangling pointer and the restore below has nothing to follow.
    delete b.store;
    EXPECT_EQ(persistent->Storage(), nullptr);
    persistent->RestoreState(b.edit2, "Edit"); // nothing to read from: nothing happens
}

TEST_F(FormStateTest, OnlyAComponentLoadedAtRunTimeHooksTheForm) {
    Put({{"NormalPos", "50,60,450,360"}});
    // Marked as designing before loading ends, so the form is not hooked and the stored rectangle
    // is not applied.
    Built designed = Make(kStatePos, [](Built& built) { built.state->SetDesigning(true); });
    EXPECT_FALSE(designed.state->Restored());
    EXPECT_EQ(designed.form->BoundsRect(), kUnchanged);

    TStateTestForm form(nullptr);
    auto* store = fw::Create<TZivRegistryStore>(&form);
    store->SetKeyName(kKeyName);
    auto* state = fw::Create<TZivFormState>(&form); // made after loading: never hooked
    state->SetSection(kSection);
    state->SetStorage(store);
    form.DoCreate();
    EXPECT_FALSE(state->Restored());
    // An empty OnCreate shows that no hook was installed at all, not merely that a hook found
    // nothing to restore.
    EXPECT_FALSE(form.OnCreate);
}

TEST_F(FormStateTest, AFormThatRefusesToCloseSavesNothingUntilItIsFreed) {
    Built b = Make(kStatePos, [](Built& built) {
        // The form's own handler answers first, and the save depends on its answer, so a refused
        // close leaves the file untouched.
        built.form->OnCloseQuery = [](fw::Object*, bool& canClose) { canClose = false; };
    });
    b.form->Show();
    fw::ProcessMessages();
    b.form->SetBounds(70, 80, 300, 200);
    b.form->Close();
    fw::ProcessMessages();
    EXPECT_TRUE(b.form->Visible());
    EXPECT_FALSE(Stored("NormalPos"));
    EXPECT_FALSE(b.state->Saved());

    Free(b.form); // OnDestroy saves what was not saved
    // The bounds set before the refused close are the ones saved: 70 + 300 = 370 and 80 + 200 =
    // 280.
    EXPECT_EQ(Stored("NormalPos"), "70,80,370,280");
}

TEST_F(FormStateTest, AnActiveComponentThatNeverRestoredDoesNotSave) {
    Put({{"NormalPos", "50,60,450,360"}});
    Built b = Make(kStatePos, [](Built& built) { built.state->SetActive(false); });
    EXPECT_FALSE(b.state->Restored()) << "an inactive component does not restore";
    EXPECT_EQ(b.form->BoundsRect(), kUnchanged);
    // Activated too late for the restore. If closing saved now, the default rectangle
    // 20,20,340,260 would replace a stored one that the form never took over.
    b.state->SetActive(true);
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    Free(b.form);
    EXPECT_EQ(Stored("NormalPos"), "50,60,450,360") << "the stored state is left alone";

    Built inactive = Make(kStatePos, [](Built& built) { built.state->SetActive(false); });
    inactive.form->Show();
    fw::ProcessMessages();
    // The activity governs the automatic save and restore; a direct SaveState call goes ahead
    // without it.
    inactive.state->SaveState();
    EXPECT_EQ(Stored("NormalPos"), "20,20,340,260") << "an inactive component saves when asked";
}

TEST_F(FormStateTest, RemovingTheStoreDeactivatesTheComponent) {
    Built b = Make();
    EXPECT_TRUE(b.state->Active());
    delete b.store;
    EXPECT_FALSE(b.state->Active());
    EXPECT_EQ(b.state->Storage(), nullptr);
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    Free(b.form);
    // Asks for the names of the values in the section, so a save of even a single item after the
    // store was deleted would show up.
    EXPECT_TRUE(File().Read().ValueNames(kSectionKey).empty());
    EXPECT_TRUE(handled.empty()) << handled.front();
}

TEST_F(FormStateTest, TheActiveControlComesBack) {
    const TZivFormStateOptions options = kStatePos | OptionBit(TZivFormStateOption::fsActiveControl);
    Built first = Make(options);
    first.form->Show();
    fw::ProcessMessages();
    // The focus is set after the form is shown, and the messages are processed before the active
    // control is checked. It is stored by component name, so the control must have one.
    first.edit2->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(first.form->ActiveControl(), first.edit2);
    first.form->Close();
    EXPECT_EQ(Stored("ActiveControl"), "Edit2");
    Free(first.form);

    Built second = Make(options);
    EXPECT_EQ(second.form->ActiveControl(), second.edit2);
    second.form->Show();
    fw::ProcessMessages();
    EXPECT_EQ(second.form->ActiveControl(), second.edit2);

    // Replaces just this item, so the new form reads the name of the edit that prepare hides.
    Put({{"ActiveControl", "Edit1"}});
    Built hidden = Make(options, [](Built& built) { built.edit1->SetVisible(false); });
    EXPECT_NE(hidden.form->ActiveControl(), hidden.edit1) << "a control that cannot take the focus is not made active";
}

TEST_F(FormStateTest, AFailedSaveIsReportedAndTheFormStillCloses) {
    // The literal stands for two backslashes in a row, a key with an empty part in the middle.
    // Saving under it fails, and the error must go to the handler without stopping the close.
    Built b = Make(kStatePos, [](Built& built) { built.store->SetKeyName("Software\\\\Tests"); });
    b.form->Show();
    fw::ProcessMessages();
    b.form->Close();
    fw::ProcessMessages();
    EXPECT_FALSE(b.form->Visible()) << "the close went on";
    // An assertion, not an expectation, because the next line reads the first message. One message
    // also means that restoring under the same key reported nothing.
    ASSERT_EQ(handled.size(), 1U);
    EXPECT_NE(handled.front().find("Software\\\\Tests"), std::string::npos) << handled.front();
    // The failed save must not leave the store open.
    EXPECT_EQ(b.store->OpenCount(), 0);
}

TEST_F(FormStateTest, StoredPropertiesOfTheFormsComponentsRoundTrip) {
    auto make = [](const std::string& text) {
        auto form = std::make_unique<TStateTestForm>(nullptr);
        form->BeginLoading();
        auto* edit = fw::Create<fw::Edit>(form.get());
        edit->SetName("Edit1");
        edit->SetParent(form.get());
        auto* store = fw::Create<TZivRegistryStore>(form.get());
        store->SetKeyName(kKeyName);
        auto* state = fw::Create<TZivComponentState>(form.get());
        state->SetSection("Fields");
        state->SetStorage(store);
        fw::StringList items;
        items.Add("Edit1.Text");
        items.Add("Gone1.Text");
        state->SetStoredProperties(items);
        form->EndLoading();
        // Set after loading but before DoCreate, so a stored text replaces it in the restore. That
        // is why "second" gives way to "kept text", while "first" stays as long as the file is
        // empty.
        edit->SetText(text);
        form->DoCreate();
        // Moving the unique_ptr leaves the form where it is on the heap, so the edit and state
        // pointers remain valid for as long as the caller keeps the form.
        return std::make_tuple(std::move(form), edit, state);
    };
    {
        // The block frees the first form before the second is made, so the second can get the text
        // from nowhere but the file.
        auto [form, edit, state] = make("first");
        EXPECT_EQ(state->StoredProperties().Count(), 1) << "an item naming no component is dropped when loaded";
        EXPECT_EQ(edit->Text(), "first") << "nothing stored yet";
        edit->SetText("kept text");
        form->Show();
        fw::ProcessMessages();
        form->Close();
    }
    EXPECT_EQ(File().ReadText(std::string(kKeyName) + "\\Fields", "Edit1.Text"), "kept text");
    auto [form, edit, state] = make("second");
    EXPECT_EQ(edit->Text(), "kept text");
    EXPECT_TRUE(handled.empty()) << handled.front();
}

TEST_F(FormStateTest, StateComponentsLiveOnFormsOnly) {
    fw::Component plain(nullptr);
    try {
        // The constructor throws when the owner is not a form; a missing owner, tried below, is
        // refused as well. The half-built component must also leave its owner's list, or the owner
        // would later free it again.
        fw::Create<TZivFormState>(&plain);
        FAIL() << "no exception";
    } catch (const EZivException& error) {
        EXPECT_STREQ(error.what(), "This component can only be used on forms");
    }
    EXPECT_THROW(fw::Create<TZivComponentState>(nullptr), EZivException);
    EXPECT_EQ(plain.ComponentCount(), 0) << "the failed component left its owner";
}

TEST_F(FormStateTest, DefaultSectionsNameTheFormAndTheComponent) {
    TStateTestForm form(nullptr);
    auto* edit = fw::Create<fw::Edit>(&form);
    edit->SetName("Edit1");
    edit->SetParent(&form);
    auto* state = fw::Create<TZivFormState>(&form);
    state->SetName("FormState1");
    EXPECT_EQ(GetDefaultSection(nullptr), "");
    EXPECT_EQ(GetDefaultSection(&form), "TStateTestForm");
    EXPECT_EQ(GetDefaultSection(edit), "TStateTestForm.Edit1") << "an unnamed form gives its class name";
    EXPECT_EQ(GetDefaultSection(state), "TStateTestForm.FormState1");
    form.SetName("Main");
    EXPECT_EQ(GetDefaultSection(edit), "Main.Edit1");
    // Naming the form moved the edit's default to Main.Edit1, yet the state component's stays on
    // the class name, so its stored values are still found after a rename. The default is worked
    // out on request, and StoredSection stays empty.
    EXPECT_EQ(state->Section(), "TStateTestForm.FormState1") << "no section set: the default";
    EXPECT_EQ(state->StoredSection(), "");
    EXPECT_EQ(state->Options(), kStatePos);
}

} // namespace
} // namespace kx::widgets
