// The dialog base and the splash on real forms offscreen, on a test screen of 1024 x 768: the base's placement
// of a form (size, border, position, stay-on-top taken from the active form), the splash's choice of picture by
// colour depth, its window's place and style, its two-stage close through the window's timer, its hook on the
// owner form's creation, a real click on its picture, and the focus it leaves where it was.
#include "app/widgets/dialogs/ZivBaseDialog.h"
#include "app/widgets/dialogs/ZivSplashDialog.h"
#include "framework/Application.h"
#include "framework/Edit.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Messages.h"
#include "framework/Screen.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "tests/support/ParamsProbe.h"
#include "tests/support/TestScreens.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace kx::widgets {
namespace {

// A picture holding a graphic of the given size (0 x 0: none).
std::unique_ptr<fw::Picture> PictureOf(int width, int height) {
    // The picture object is made even for a 0 x 0 request, so callers can dereference the result
    // without a check; only the graphic inside it is optional.
    auto picture = std::make_unique<fw::Picture>();
    // One zero side is enough to leave the picture empty: the depth table asks for 0 x 90 and gets
    // a picture without a graphic.
    if (width > 0 && height > 0) {
        fw::Bitmap bitmap(width, height);
        // The bitmap dies at the closing brace, so the returned picture is only usable because
        // nothing reads this pointer after the call.
        picture->SetGraphic(&bitmap);
    }
    return picture;
}

// Pumps messages until Done holds or a generous deadline passes; resting between, never asserting time.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds patience = std::chrono::seconds(5)) {
    // A steady clock keeps the deadline right even if the system time is set while a test waits.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Done is asked before the clock is looked at, so a condition that already holds returns at
    // once, and one that comes true during the last rest still counts as success.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Messages are handled here, and with them the timer ticks the callers wait for; a bare
        // sleep would leave the splash window up until the deadline.
        fw::WaitMessage(10);
    }
    return true;
}

// The base constructor runs before the members of a derived fixture are built and its destructor
// after they are gone, so owners, forms and splashes kept as fixture members live wholly on the
// 1024 x 768 screen.
class DialogTest : public ::testing::Test {
protected:
    DialogTest() { fw::SetTestScreen(test::OneMonitorScreen(1024, 768, 24)); }
    ~DialogTest() override {
        // A test may have named one of its own local forms as active. That form is gone by now, so
        // the pointer must not reach the next test.
        fw::SetTestActiveForm(nullptr);
        fw::SetTestScreen(std::nullopt);
    }
};

// The splash on an owner form that is not the hooked kind (a plain component owner): its events counted.
class SplashTest : public DialogTest {
protected:
    SplashTest() {
        splash = fw::Create<TZivSplashDialog>(&owner);
        splash->OnClose = [this](fw::Object* sender) {
            ++closes;
            closeSender = sender;
        };
    }

    // Owns the splash and the further dialogs the tests make with it. A dialog a test does not
    // delete itself is freed together with this owner, which is why the fixture keeps only a bare
    // pointer.
    fw::Component owner{nullptr};
    TZivSplashDialog* splash = nullptr;
    int closes = 0;
    fw::Object* closeSender = nullptr;
};

// A splash window made on its own, to read the window parameters it asks for.
using SplashWindowProbe = test::ParamsProbe<TZivfrmSplashDlg>;

// The base can be created and used for placement, as the tests below do, but running it is left to
// derived dialogs: the missing Execute shows up as an exception at run time, not as a compile
// error.
TEST_F(DialogTest, BaseExecuteIsAnAbstractCall) {
    fw::Component owner(nullptr);
    auto* dialog = fw::Create<TZivBaseDialog>(&owner);
    EXPECT_THROW(dialog->Execute(), fw::EAbstractError);
}

TEST_F(DialogTest, FormPlacementSizesAndPlacesByPosition) {
    struct Case {
        const char* name;
        TZivDialogPosition position;
        int screenWidth;
        int screenHeight;
        int height;
        int width;
        int top;
        int left;
    };
    // Centre halves the free room: (768 - 250) / 2 = 259 and (1024 - 400) / 2 = 312. Centre top
    // takes a third of the height instead: 518 / 3 = 172. A form larger than the screen has
    // negative room, and integer division rounds that toward zero: -233 / 3 = -77 and -3 / 2 = -1.
    const Case cases[] = {
        {"centre", TZivDialogPosition::mpCenter, 1024, 768, 250, 400, 259, 312},
        {"centre, odd room truncated", TZivDialogPosition::mpCenter, 1023, 767, 250, 400, 258, 311},
        {"centre top", TZivDialogPosition::mpCenterTop, 1024, 768, 250, 400, 172, 312},
        {"larger than the screen truncates toward zero", TZivDialogPosition::mpCenterTop, 1024, 768, 1001, 1027, -77,
         -1},
        {"custom", TZivDialogPosition::mpCustom, 1024, 768, 250, 400, 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row replaces the fixture's screen, since the second one needs odd room: 767 - 250 =
        // 517 gives 258, and 1023 - 400 = 623 gives 311.
        fw::SetTestScreen(test::OneMonitorScreen(c.screenWidth, c.screenHeight, 24));
        fw::Component owner(nullptr);
        auto* dialog = fw::Create<TZivBaseDialog>(&owner);
        dialog->Placement().Position = c.position;
        dialog->Placement().Height = c.height;
        dialog->Placement().Width = c.width;
        // Top and Left are set in every row although only the custom one expects them back; the
        // centred rows thus also prove that they are ignored there.
        dialog->Placement().Top = 40;
        dialog->Placement().Left = 30;
        fw::Form form(nullptr);
        dialog->DoFormPlacement(&form);
        EXPECT_EQ(form.Height(), c.height);
        EXPECT_EQ(form.Width(), c.width);
        EXPECT_EQ(form.Top(), c.top);
        EXPECT_EQ(form.Left(), c.left);
    }
}

TEST_F(DialogTest, FormPlacementGivesCaptionFontIconAndBorder) {
    fw::Component owner(nullptr);
    auto* dialog = fw::Create<TZivBaseDialog>(&owner);
    // Resizing is the one option set from the start, which is why the first form below gets a
    // sizeable border without any call to SetOptions.
    EXPECT_EQ(dialog->Options(), DialogOptionBit(TZivDialogOption::doSizeable));
    dialog->SetCaption("Print readings");
    fw::Font font;
    font.SetName("DejaVu Serif");
    font.SetSize(13);
    dialog->SetFont(font);
    fw::Bitmap icon(16, 16);
    dialog->SetIcon(icon);

    fw::Form sizeable(nullptr);
    dialog->DoFormPlacement(&sizeable);
    EXPECT_EQ(sizeable.Caption(), "Print readings");
    EXPECT_EQ(sizeable.GetFont().Name(), "DejaVu Serif");
    EXPECT_EQ(sizeable.GetFont().Size(), 13);
    EXPECT_EQ(sizeable.Icon().Width(), 16);
    EXPECT_EQ(sizeable.BorderStyle(), fw::FormBorderStyle::bsSizeable);

    // The whole option set is replaced, not added to: with only the help option in it, doSizeable
    // is gone and the border becomes that of a fixed dialog.
    dialog->SetOptions(DialogOptionBit(TZivDialogOption::doShowHelp));
    fw::Form fixed(nullptr);
    dialog->DoFormPlacement(&fixed);
    EXPECT_EQ(fixed.BorderStyle(), fw::FormBorderStyle::bsDialog);
}

TEST_F(DialogTest, FormPlacementStaysOnTopOnlyOverAStayOnTopActiveForm) {
    fw::Component owner(nullptr);
    auto* dialog = fw::Create<TZivBaseDialog>(&owner);
    fw::Form active(nullptr);

    fw::SetTestActiveForm(&active);
    fw::Form overNormal(nullptr);
    dialog->DoFormPlacement(&overNormal);
    EXPECT_EQ(overNormal.Style(), fw::FormStyle::fsNormal);

    // Only the active form changes between the two placements. The same dialog now gives another
    // style, so the active form's style is read at each placement and not remembered.
    active.SetStyle(fw::FormStyle::fsStayOnTop);
    fw::Form overStayOnTop(nullptr);
    dialog->DoFormPlacement(&overStayOnTop);
    EXPECT_EQ(overStayOnTop.Style(), fw::FormStyle::fsStayOnTop);

    // Having no active form at all is a valid state: placement must cope with the null and fall
    // back to the normal style.
    fw::SetTestActiveForm(nullptr);
    fw::Form overNone(nullptr);
    dialog->DoFormPlacement(&overNone);
    EXPECT_EQ(overNone.Style(), fw::FormStyle::fsNormal);
}

// The window does not exist until the splash is shown, so SplashForm is null for a fresh component
// and has to be checked before use.
TEST_F(SplashTest, StartsActiveOnTopWithoutOptionsOrPictures) {
    EXPECT_TRUE(splash->Active());
    EXPECT_TRUE(splash->StayOnTop());
    EXPECT_EQ(splash->Delay(), 0);
    EXPECT_EQ(splash->Options(), 0u);
    EXPECT_TRUE(splash->PictureHiRes().Empty());
    EXPECT_TRUE(splash->PictureLoRes().Empty());
    EXPECT_FALSE(splash->Visible());
    EXPECT_EQ(splash->SplashForm(), nullptr);
}

TEST_F(SplashTest, WindowIsAnEnabledPopupThatDoesNotActivate) {
    // The window is built directly with the splash as its dialog and is never shown through it, so
    // these values are the ones it has before a picture, a position or a delay is applied.
    SplashWindowProbe window(nullptr, splash);
    const fw::CreateParamsRec params = window.Params();
    EXPECT_EQ(params.Style, fw::WS_POPUP | fw::WS_BORDER);
    // The number pins the style bits themselves: 0x80000000 for the popup plus 0x00800000 for the
    // border. The line above would still pass if the framework's constants were wrong.
    EXPECT_EQ(params.Style, 0x80800000u);
    // This extended style keeps a click on the window from making it the active one, while the
    // window stays enabled and so still receives the click.
    EXPECT_NE(params.ExStyle & fw::WS_EX_NOACTIVATE, 0u);
    EXPECT_TRUE(window.Enabled());
    EXPECT_EQ(window.GetColor(), fw::clBtnFace);
    EXPECT_EQ(window.BorderStyle(), fw::FormBorderStyle::bsNone);
    // 210 x 173 is the window's own size. It shows up again in the custom row of the placement
    // test, where the picture does not resize the window.
    EXPECT_EQ(window.ClientWidth(), 210);
    EXPECT_EQ(window.ClientHeight(), 173);
    EXPECT_EQ(window.Dialog(), splash);
    // The timer is off in a new window; a delay above zero or a call to Close is what starts it.
    EXPECT_FALSE(window.GetTimer()->Enabled());
}

TEST_F(SplashTest, PictureFollowsTheColourDepth) {
    struct Case {
        const char* name;
        int colorDepth;
        int loResWidth; // 0: no low-resolution picture
        int expectedWidth;
    };
    // The switch lies between 7 and 8 bits per pixel. Widths tell the pictures apart, 120 for low
    // and 300 for high resolution, and an empty low-resolution picture falls back to the other one
    // even at 4 bits.
    const Case cases[] = {
        {"16 colours take the low-resolution picture", 4, 120, 120}, {"7 bits still low", 7, 120, 120},
        {"256 colours take the high-resolution one", 8, 120, 300},   {"true colour", 24, 120, 300},
        {"16 colours without a low-resolution picture", 4, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The depth has to be in place before Show, which is when the picture is chosen.
        fw::SetTestScreen(test::OneMonitorScreen(1024, 768, c.colorDepth));
        auto* dialog = fw::Create<TZivSplashDialog>(&owner);
        dialog->SetHiResPicture(*PictureOf(300, 200));
        dialog->SetLoResPicture(*PictureOf(c.loResWidth, 90));
        dialog->Show();
        ASSERT_NE(dialog->SplashForm(), nullptr);
        EXPECT_EQ(dialog->SplashForm()->Image()->GetPicture().Width(), c.expectedWidth);
        EXPECT_EQ(dialog->SplashForm()->ClientWidth(), c.expectedWidth);
        // Each row ends with its window still up; deleting the dialog removes it, so the next row
        // starts with no splash on the screen.
        delete dialog;
    }
}

TEST_F(SplashTest, WindowIsPlacedByPosition) {
    struct Case {
        const char* name;
        TZivDialogPosition position;
        int pictureWidth;
        int pictureHeight;
        int clientWidth;
        int clientHeight;
        int top;
        int left;
    };
    // Except for custom, the client area takes the picture's size and that size is centred: (768 -
    // 300) / 2 = 234 and (1024 - 400) / 2 = 312. Without a picture the size is 0 x 0, which puts
    // the corner at the middle of the screen, 384 and 512.
    const Case cases[] = {
        {"centre", TZivDialogPosition::mpCenter, 400, 300, 400, 300, 234, 312},
        {"centre top: 300 high on 768 sits at 156", TZivDialogPosition::mpCenterTop, 400, 300, 400, 300, 156, 312},
        {"centre, odd room truncated", TZivDialogPosition::mpCenter, 401, 301, 401, 301, 233, 311},
        {"larger than the screen truncates toward zero", TZivDialogPosition::mpCenter, 1027, 1001, 1027, 1001, -116,
         -1},
        {"no picture measures nothing", TZivDialogPosition::mpCenter, 0, 0, 0, 0, 384, 512},
        {"custom keeps its own size", TZivDialogPosition::mpCustom, 400, 300, 210, 173, 20, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = fw::Create<TZivSplashDialog>(&owner);
        dialog->Placement().Position = c.position;
        // Only the custom row uses this corner. Width and Height are left unset, since here the
        // size comes from the picture or from the window itself.
        dialog->Placement().Top = 20;
        dialog->Placement().Left = 30;
        dialog->SetHiResPicture(*PictureOf(c.pictureWidth, c.pictureHeight));
        dialog->Show();
        TZivfrmSplashDlg* window = dialog->SplashForm();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->ClientWidth(), c.clientWidth);
        EXPECT_EQ(window->ClientHeight(), c.clientHeight);
        EXPECT_EQ(window->Top(), c.top);
        EXPECT_EQ(window->Left(), c.left);
        // The picture fills the client area, stretched when the sizes differ.
        EXPECT_EQ(window->Image()->Width(), c.clientWidth);
        EXPECT_EQ(window->Image()->Height(), c.clientHeight);
        delete dialog;
    }
}

TEST_F(SplashTest, ShowPutsTheWindowUpOnTopOrNot) {
    splash->SetHiResPicture(*PictureOf(100, 80));
    splash->Show();
    ASSERT_NE(splash->SplashForm(), nullptr);
    EXPECT_TRUE(splash->Visible());
    EXPECT_TRUE(splash->SplashForm()->Visible());
    EXPECT_TRUE(splash->SplashForm()->HandleAllocated());
    EXPECT_EQ(splash->SplashForm()->Style(), fw::FormStyle::fsStayOnTop);
    // Delay 0: the window stays until Close.
    EXPECT_FALSE(splash->SplashForm()->GetTimer()->Enabled());
    fw::ProcessMessages();
    EXPECT_NE(splash->SplashForm(), nullptr);

    // A second splash while the first is still up: each component has a window of its own, so
    // their styles do not affect each other.
    auto* normal = fw::Create<TZivSplashDialog>(&owner);
    normal->SetStayOnTop(false);
    normal->Show();
    ASSERT_NE(normal->SplashForm(), nullptr);
    EXPECT_EQ(normal->SplashForm()->Style(), fw::FormStyle::fsNormal);
}

// OnClose reports a window that went away. With none up there is nothing to report, so neither
// Close nor SetVisible(false) may raise it.
TEST_F(SplashTest, CloseWithoutAWindowOnlyClearsVisible) {
    splash->Close();
    EXPECT_FALSE(splash->Visible());
    EXPECT_EQ(splash->SplashForm(), nullptr);
    EXPECT_EQ(closes, 0);
    splash->SetVisible(false);
    EXPECT_EQ(closes, 0);
}

TEST_F(SplashTest, CloseTakesTheWindowDownFromTheTimerLater) {
    splash->SetHiResPicture(*PictureOf(100, 80));
    // Setting Visible does the same as calling Show and Close: true puts the window up here, and
    // false asks for the close further down.
    splash->SetVisible(true);
    ASSERT_NE(splash->SplashForm(), nullptr);
    splash->Close();
    // Still up: the window goes at the next tick of its timer, now armed at 1 ms.
    ASSERT_NE(splash->SplashForm(), nullptr);
    // Visible follows the window and not the request, so it stays true between Close and the tick
    // that ends the splash.
    EXPECT_TRUE(splash->Visible());
    EXPECT_EQ(splash->SplashForm()->GetTimer()->Interval(), 1u);
    EXPECT_TRUE(splash->SplashForm()->GetTimer()->Enabled());
    // A second Close waits for the same tick.
    splash->SetVisible(false);
    ASSERT_NE(splash->SplashForm(), nullptr);
    EXPECT_EQ(closes, 0);

    ASSERT_TRUE(PumpUntil([this] { return splash->SplashForm() == nullptr; }));
    EXPECT_FALSE(splash->Visible());
    EXPECT_EQ(closes, 1);
    // Handlers get the splash component as sender, although it is the window's timer that ends the
    // splash.
    EXPECT_EQ(closeSender, splash);
    // Another round of messages would bring a second tick if the timer had outlived its window,
    // and OnClose would then count twice.
    fw::ProcessMessages();
    EXPECT_EQ(closes, 1);
}

TEST_F(SplashTest, DelayEndsTheSplashOnceThroughTheTimer) {
    splash->SetHiResPicture(*PictureOf(100, 80));
    splash->SetDelay(50);
    splash->Show();
    ASSERT_NE(splash->SplashForm(), nullptr);
    // Delay goes into the timer unchanged, as milliseconds.
    EXPECT_EQ(splash->SplashForm()->GetTimer()->Interval(), 50u);
    EXPECT_TRUE(splash->SplashForm()->GetTimer()->Enabled());

    ASSERT_TRUE(PumpUntil([this] { return splash->SplashForm() == nullptr; }));
    EXPECT_FALSE(splash->Visible());
    EXPECT_EQ(closes, 1);
    // Nothing further comes after the window went.
    fw::WaitMessage(60);
    fw::ProcessMessages();
    EXPECT_EQ(closes, 1);

    // Shown again, it comes back with a new window.
    splash->Show();
    EXPECT_NE(splash->SplashForm(), nullptr);
    EXPECT_TRUE(splash->Visible());
}

TEST_F(SplashTest, ExecuteShowsAndAnswersTrue) {
    // Execute does not wait for the splash to end: it returns with the window still up, unlike a
    // modal dialog.
    EXPECT_TRUE(splash->Execute());
    EXPECT_TRUE(splash->Visible());
    EXPECT_NE(splash->SplashForm(), nullptr);
}

TEST_F(SplashTest, DialogFreedWhileItsWindowIsUpOrClosingFreesTheWindow) {
    auto* shown = fw::Create<TZivSplashDialog>(&owner);
    shown->Show();
    // The handle is copied while the dialog lives; after the delete neither the dialog nor its
    // window may be touched, and only the handle can still be asked about.
    const fw::WindowHandle shownHandle = shown->SplashForm()->Handle();
    delete shown;
    EXPECT_FALSE(fw::IsWindow(shownHandle));

    auto* closing = fw::Create<TZivSplashDialog>(&owner);
    int closingCloses = 0;
    closing->OnClose = [&closingCloses](fw::Object*) { ++closingCloses; };
    closing->Show();
    const fw::WindowHandle closingHandle = closing->SplashForm()->Handle();
    closing->Close();
    // Deleted between Close and the tick that Close armed, the most delicate moment: the pending
    // tick must go with the window, or it would run into freed objects.
    delete closing;
    EXPECT_FALSE(fw::IsWindow(closingHandle));
    // 20 ms leaves ample time for the 1 ms tick to arrive if it were still pending. The count
    // stays at 0 because freeing a dialog raises no OnClose.
    fw::WaitMessage(20);
    fw::ProcessMessages();
    EXPECT_EQ(closingCloses, 0);
}

TEST_F(SplashTest, ClickOnThePictureReachesOnClickWhichClosesTheSplash) {
    splash->SetHiResPicture(*PictureOf(200, 150));
    fw::Object* clickSender = nullptr;
    int clicks = 0;
    int doubleClicks = 0;
    splash->OnClick = [this, &clicks, &clickSender](fw::Object* sender) {
        ++clicks;
        clickSender = sender;
        // This runs inside the window's own mouse handling. Freeing the window at this point would
        // pull it from under its callers, which is why Close only arms the timer.
        splash->Close();
    };
    splash->OnDblClick = [&doubleClicks](fw::Object*) { ++doubleClicks; };
    splash->Show();
    fw::ProcessMessages();
    ASSERT_NE(splash->SplashForm(), nullptr);
    ASSERT_TRUE(splash->SplashForm()->Enabled());

    // The point lies well inside the 200 x 150 picture that fills the client area, so the click
    // lands on the image and has to be passed on from there to the splash.
    QTest::mouseClick(fw::qt::PeerOf(splash->SplashForm()->Handle()), Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(clickSender, splash);
    EXPECT_EQ(doubleClicks, 0);
    // The handler's Close takes the window down at the timer's tick, not inside the click.
    ASSERT_TRUE(PumpUntil([this] { return splash->SplashForm() == nullptr; }));
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(splash->Visible());
}

TEST_F(SplashTest, DoubleClickOnThePictureReachesOnDblClick) {
    splash->SetHiResPicture(*PictureOf(200, 150));
    fw::Object* sender = nullptr;
    splash->OnDblClick = [&sender](fw::Object* s) { sender = s; };
    splash->Show();
    fw::ProcessMessages();
    QTest::mouseDClick(fw::qt::PeerOf(splash->SplashForm()->Handle()), Qt::LeftButton, {}, QPoint(60, 50));
    EXPECT_EQ(sender, splash);
    // No OnClick is set and the delay is 0, so nothing in this test asks the window to close and
    // it must still be up.
    EXPECT_NE(splash->SplashForm(), nullptr);
}

TEST_F(DialogTest, SplashNeitherActivatesNorTakesTheFocus) {
    fw::Form form(nullptr);
    form.SetBounds(10, 10, 300, 200);
    auto* edit = fw::Create<fw::Edit>(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 24);
    form.Show();
    fw::ProcessMessages();
    edit->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(fw::GetFocus(), edit->Handle());
    // Taken before the splash exists, to compare with afterwards: not being active itself is not
    // enough, the window that was active has to remain so.
    const fw::WindowHandle activeBefore = fw::GetActiveWindow();

    // A plain component owns the splash here, not the form, so the hook on a form's creation plays
    // no part in this test.
    fw::Component owner(nullptr);
    auto* splash = fw::Create<TZivSplashDialog>(&owner);
    splash->SetHiResPicture(*PictureOf(200, 150));
    splash->Show();
    fw::ProcessMessages();
    ASSERT_NE(splash->SplashForm(), nullptr);
    EXPECT_NE(fw::GetActiveWindow(), splash->SplashForm()->Handle());
    EXPECT_EQ(fw::GetActiveWindow(), activeBefore);
    EXPECT_EQ(fw::GetFocus(), edit->Handle());
    EXPECT_EQ(form.ActiveControl(), edit);
}

// A splash placed on a form stands in for the form's OnCreate: it shows (when active) before the form's own
// create code runs, which then runs once, and the form gets its own handler back.
class SplashOnFormTest : public DialogTest {
protected:
    SplashOnFormTest() {
        // Set before any test creates its splash, because the splash takes over the handler it
        // finds at that time and gives the same one back later.
        form.OnCreate = [this](fw::Object* sender) {
            ++creates;
            createSender = sender;
            splashUpAtCreate = splash && splash->SplashForm() != nullptr;
        };
    }

    fw::Form form{nullptr};
    TZivSplashDialog* splash = nullptr;
    int creates = 0;
    fw::Object* createSender = nullptr;
    bool splashUpAtCreate = false;
};

TEST_F(SplashOnFormTest, ActiveSplashShowsBeforeTheFormsOwnCreateCode) {
    // The splash is created and given its picture between the loading calls, as when a stored form
    // is read in; DoCreate afterwards fires the OnCreate that the splash stands in for.
    form.BeginLoading();
    splash = fw::Create<TZivSplashDialog>(&form);
    splash->SetHiResPicture(*PictureOf(100, 80));
    form.EndLoading();
    form.DoCreate();
    EXPECT_EQ(creates, 1);
    EXPECT_EQ(createSender, &form);
    EXPECT_TRUE(splashUpAtCreate);
    EXPECT_TRUE(splash->Visible());

    // The form's handler is its own again: running it shows nothing more.
    splash->Close();
    ASSERT_TRUE(PumpUntil([this] { return splash->SplashForm() == nullptr; }));
    ASSERT_TRUE(form.OnCreate);
    // Called directly, the handler counts once more but finds no splash window, so the flag turns
    // false. A hook left in place would have shown the splash again and kept it true.
    form.OnCreate(&form);
    EXPECT_EQ(creates, 2);
    EXPECT_FALSE(splashUpAtCreate);
}

TEST_F(SplashOnFormTest, InactiveSplashShowsNothingAndTheFormsCreateCodeRunsOnce) {
    form.BeginLoading();
    splash = fw::Create<TZivSplashDialog>(&form);
    splash->SetActive(false);
    form.EndLoading();
    form.DoCreate();
    EXPECT_EQ(creates, 1);
    EXPECT_FALSE(splashUpAtCreate);
    EXPECT_EQ(splash->SplashForm(), nullptr);
    EXPECT_FALSE(splash->Visible());
}

TEST_F(SplashOnFormTest, SplashFreedBeforeCreationGivesTheFormItsHandlerBack) {
    splash = fw::Create<TZivSplashDialog>(&form);
    delete splash;
    // The fixture's OnCreate handler looks at this pointer, so it must be null before DoCreate
    // runs or the handler would read a freed splash.
    splash = nullptr;
    form.DoCreate();
    EXPECT_EQ(creates, 1);
}

// The form's create code may decide it wants no splash after all and free it; the splash, already up, goes with
// it and nothing of it is touched afterwards; the form keeps its own handler.
TEST_F(SplashOnFormTest, FormsCreateCodeMayFreeTheSplashItShowed) {
    int ownCreates = 0;
    fw::WindowHandle splashHandle{};
    // Replaces the fixture's handler, again before the splash is made, so that this is the one the
    // splash takes over and calls.
    form.OnCreate = [this, &ownCreates, &splashHandle](fw::Object*) {
        ++ownCreates;
        // The handler runs twice in this test. The second time the splash is gone and the pointer
        // null, so only the count goes up.
        if (splash && splash->SplashForm()) {
            splashHandle = splash->SplashForm()->Handle();
            // The splash is freed by code that it called itself. Its hook must therefore have put
            // the form's handler back before this call and may not use its own members once the
            // call returns.
            delete splash;
            splash = nullptr;
        }
    };
    form.BeginLoading();
    splash = fw::Create<TZivSplashDialog>(&form);
    splash->SetHiResPicture(*PictureOf(100, 80));
    form.EndLoading();
    form.DoCreate();
    EXPECT_EQ(ownCreates, 1);
    EXPECT_EQ(splash, nullptr);
    // Makes sure the branch that frees the splash really ran; otherwise the next check would say
    // nothing about its window.
    ASSERT_NE(splashHandle, fw::WindowHandle{});
    EXPECT_FALSE(fw::IsWindow(splashHandle));
    ASSERT_TRUE(form.OnCreate);
    form.OnCreate(&form);
    EXPECT_EQ(ownCreates, 2);
}

TEST_F(SplashOnFormTest, SplashOnAFormBeingDesignedLeavesOnCreateAlone) {
    // Design mode has to be on before the splash is created, since that is when it would take over
    // OnCreate. The splash is active by default, so a hook would have shown it in the direct call
    // below.
    form.SetDesigning(true);
    splash = fw::Create<TZivSplashDialog>(&form);
    form.OnCreate(&form);
    EXPECT_EQ(creates, 1);
    EXPECT_FALSE(splashUpAtCreate);
    EXPECT_EQ(splash->SplashForm(), nullptr);
}

// The program's start: its main form holds a splash (active, 2.5 s, on top, centred, with a picture) whose
// OnClick closes it at once. The main form is created, shown with the focus in an edit, the splash comes up
// over it without taking the activation or the focus, and goes on a click on its picture or when its time is
// up; the form's own create code runs once, after the splash is up. The form is then made again.
class ProgramStartTest : public DialogTest {
protected:
    // The handlers keep this object's address, so it lives behind a unique_ptr and is never moved.
    // The edit and the splash belong to the form, and their pointers are dead once the form is
    // freed.
    struct MainWindow {
        std::unique_ptr<fw::Form> form;
        fw::Edit* edit = nullptr;
        TZivSplashDialog* splash = nullptr;
        int creates = 0;
        bool splashUpAtCreate = false;
        int closes = 0;
    };

    static std::unique_ptr<MainWindow> CreateMainWindow() {
        auto main = std::make_unique<MainWindow>();
        MainWindow* m = main.get();
        m->form = std::make_unique<fw::Form>(nullptr);
        fw::Form& form = *m->form;
        form.OnCreate = [m](fw::Object*) {
            ++m->creates;
            // The splash is used without a null check, which holds only because it is created
            // below before DoCreate fires this handler.
            m->splashUpAtCreate = m->splash->Visible() && m->splash->SplashForm() != nullptr;
        };
        form.BeginLoading();
        form.SetBounds(20, 20, 500, 400);
        m->edit = fw::Create<fw::Edit>(&form);
        m->edit->SetParent(&form);
        m->edit->SetBounds(10, 10, 120, 24);
        m->splash = fw::Create<TZivSplashDialog>(&form);
        m->splash->SetActive(true);
        m->splash->SetDelay(2500);
        m->splash->SetStayOnTop(true);
        m->splash->Placement().Position = TZivDialogPosition::mpCenter;
        m->splash->Placement().Width = 402;
        m->splash->Placement().Height = 250;
        m->splash->SetHiResPicture(*PictureOf(402, 250));
        m->splash->OnClick = [m](fw::Object*) { m->splash->Close(); };
        m->splash->OnClose = [m](fw::Object*) { ++m->closes; };
        form.EndLoading();
        // The splash goes up here, before the main form itself is shown. The focus is set last,
        // once the form is visible, so the tests can see that the splash already on the screen
        // does not take it.
        form.DoCreate();
        fw::SetMainForm(&form);
        form.Show();
        fw::ProcessMessages();
        m->edit->SetFocus();
        fw::ProcessMessages();
        return main;
    }

    // The test's main window is a local of the test body and already freed here, so the
    // application must not keep pointing at it.
    ~ProgramStartTest() override { fw::SetMainForm(nullptr); }
};

TEST_F(ProgramStartTest, ClickOnTheSplashTakesItDownAndTheFormIsMadeAgain) {
    // The second round builds everything anew in the same process, so anything the first splash or
    // main form left behind would show up there.
    for (const char* round : {"first start", "form made again"}) {
        SCOPED_TRACE(round);
        std::unique_ptr<MainWindow> main = CreateMainWindow();
        EXPECT_EQ(main->creates, 1);
        EXPECT_TRUE(main->splashUpAtCreate);
        TZivfrmSplashDlg* window = main->splash->SplashForm();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Visible());
        EXPECT_EQ(window->Style(), fw::FormStyle::fsStayOnTop);
        EXPECT_EQ(window->ClientWidth(), 402);
        EXPECT_EQ(window->ClientHeight(), 250);
        // Placement by the picture's 402 x 250 on the 1024 x 768 screen: top 518 / 2 = 259, left
        // 622 / 2 = 311.
        EXPECT_EQ(window->Top(), (768 - 250) / 2);
        EXPECT_EQ(window->Left(), (1024 - 402) / 2);
        EXPECT_EQ(fw::GetFocus(), main->edit->Handle());
        EXPECT_NE(fw::GetActiveWindow(), window->Handle());

        QTest::mouseClick(fw::qt::PeerOf(window->Handle()), Qt::LeftButton, {}, QPoint(200, 120));
        fw::ProcessMessages();
        // Activation and focus are checked again after the click, as a click is what normally
        // activates a window.
        EXPECT_NE(fw::GetActiveWindow(), window->Handle());
        EXPECT_EQ(fw::GetFocus(), main->edit->Handle());
        ASSERT_TRUE(PumpUntil([&main] { return main->splash->SplashForm() == nullptr; }));
        EXPECT_FALSE(main->splash->Visible());
        // Close sets the running 2.5 s timer to its short interval instead of adding another one,
        // so the splash ends once and not again when the delay would have run out.
        EXPECT_EQ(main->closes, 1);
        // The main form lives on, its create code not run again.
        EXPECT_TRUE(main->form->Visible());
        EXPECT_EQ(main->creates, 1);
        main->form->Close();
        fw::ProcessMessages();
    }
}

TEST_F(ProgramStartTest, SplashLeftAloneGoesWhenItsTimeIsUp) {
    std::unique_ptr<MainWindow> main = CreateMainWindow();
    ASSERT_NE(main->splash->SplashForm(), nullptr);
    EXPECT_EQ(main->splash->SplashForm()->GetTimer()->Interval(), 2500u);
    EXPECT_TRUE(main->splash->SplashForm()->GetTimer()->Enabled());
    // The delay alone takes 2.5 s, so the usual five seconds would leave little margin on a slow
    // machine; twenty do.
    ASSERT_TRUE(PumpUntil([&main] { return main->splash->SplashForm() == nullptr; }, std::chrono::seconds(20)));
    EXPECT_FALSE(main->splash->Visible());
    EXPECT_EQ(main->closes, 1);
    EXPECT_EQ(fw::GetFocus(), main->edit->Handle());
    EXPECT_EQ(main->creates, 1);
}

TEST_F(ProgramStartTest, MainFormFreedWhileTheSplashIsUpTakesTheSplashWindowWithIt) {
    std::unique_ptr<MainWindow> main = CreateMainWindow();
    ASSERT_NE(main->splash->SplashForm(), nullptr);
    const fw::WindowHandle splashHandle = main->splash->SplashForm()->Handle();
    // The counter sits in the MainWindow object, which outlives the form it holds, so it can still
    // be read after the reset while the splash and edit pointers cannot.
    const int* closes = &main->closes;
    // Freeing the form frees the splash it owns, and the splash takes its window along. As with a
    // direct delete, OnClose is not raised.
    main->form.reset();
    EXPECT_FALSE(fw::IsWindow(splashHandle));
    fw::WaitMessage(20);
    fw::ProcessMessages();
    EXPECT_EQ(*closes, 0);
}

} // namespace
} // namespace kx::widgets
