// A form's window on the offscreen screen: maximising and restoring with the normal rectangle kept, placements
// set before and after the window shows, the border styles' window kinds and frames, stay-on-top, centring
// on first show, and a form that shows without activating.
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Screen.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace kx::fw {
namespace {

// Drives forms through their setters and compares what they report with the Qt widget behind their
// handle. ProcessMessages usually stands between a change and its checks so that queued window
// events are handled first. BoundsRect follows the window as it is now, while a placement's
// NormalPosition keeps the rectangle to go back to. RectOf adds the sizes itself because
// QRect::right() and bottom() lie one pixel inside: 300 by 200 at 50, 40 gives {50, 40, 350, 240}.
Rect RectOf(const QRect& r) {
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

// The tests keep this pointer across changes of state, border and style, so they also rely on the
// form keeping the same widget through them.
qt::Peer* PeerOfForm(Form& form) {
    return qt::PeerOf(form.Handle());
}

// A focusable control.
class Box : public CustomControl {
public:
    // The tab stop lets the box receive the focus when its form shows; the last test expects that
    // without calling SetFocus.
    explicit Box(Component* owner) : CustomControl(owner) { SetTabStop(true); }
};

TEST(FormPlacementTest, MaximisingKeepsTheNormalRectangleAndRestoringBringsItBack) {
    Form form(nullptr);
    const Rect normal{50, 40, 350, 240};
    form.SetBoundsRect(normal);
    form.Show();
    ProcessMessages();
    // An assertion, because the later checks mean nothing if the window did not start at the
    // normal rectangle.
    ASSERT_EQ(form.BoundsRect(), normal);

    form.SetWindowState(WindowState::wsMaximized);
    ProcessMessages();
    qt::Peer* peer = PeerOfForm(form);
    EXPECT_EQ(form.GetWindowState(), WindowState::wsMaximized);
    // The window with its frame fills the screen's free area; the form's bounds follow the window.
    EXPECT_EQ(peer->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    // Qt's geometry() leaves out the window frame and frameGeometry() includes it, so a form's
    // bounds are the area inside the frame.
    EXPECT_EQ(form.BoundsRect(), RectOf(peer->geometry()));
    WindowPlacement placement = form.GetWindowPlacement();
    EXPECT_EQ(placement.ShowCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(placement.NormalPosition, normal);
    // The size in bytes of the Win32 WINDOWPLACEMENT: three 4-byte numbers, two 8-byte points and
    // a 16-byte rectangle.
    EXPECT_EQ(placement.Length, 44u);

    form.SetWindowState(WindowState::wsNormal);
    ProcessMessages();
    EXPECT_EQ(form.GetWindowState(), WindowState::wsNormal);
    EXPECT_EQ(form.BoundsRect(), normal);
    // The widget is checked as well as the form, since the form could report the old rectangle
    // while the window stayed large.
    EXPECT_EQ(RectOf(peer->geometry()), normal);
    placement = form.GetWindowPlacement();
    EXPECT_EQ(placement.ShowCmd, SW_SHOWNORMAL);
    EXPECT_EQ(placement.NormalPosition, normal);
}

TEST(FormPlacementTest, AFormClosedAndMadeAgainComesBackAsItWasLeft) {
    // As a program keeps its window: the user moves, sizes and maximises it and closes it; the placement read
    // while closing is given to the form made next time before it shows.
    struct Case {
        const char* name;
        bool maximised;
    };
    for (const Case& c : {Case{"left normal", false}, Case{"left maximised", true}}) {
        SCOPED_TRACE(c.name);
        const Rect moved{70, 60, 420, 330};
        WindowPlacement kept;
        bool gone = false;
        {
            // Allocated with new and not deleted here: the close below frees the form through
            // caFree, so the pointer must not be used after that.
            auto* form = new Form(nullptr);
            // The placement is read in the close query, while the form and its window still exist;
            // by the time the close is done there is nothing left to ask.
            form->OnCloseQuery = [&](Object*, bool&) { kept = form->GetWindowPlacement(); };
            form->OnClose = [](Object*, CloseAction& action) { action = CloseAction::caFree; };
            form->OnDestroy = [&](Object*) { gone = true; };
            form->DoCreate();
            form->Show();
            ProcessMessages();
            // Set before maximising, so this becomes the normal rectangle that the maximised case
            // has to remember.
            form->SetBoundsRect(moved);
            if (c.maximised) {
                form->SetWindowState(WindowState::wsMaximized);
            }
            ProcessMessages();
            // Hidden and shown again on the way, as a window may be.
            form->Hide();
            ProcessMessages();
            form->Show();
            ProcessMessages();
            EXPECT_EQ(form->GetWindowState(), c.maximised ? WindowState::wsMaximized : WindowState::wsNormal);
            // Closes the Qt widget and not the form, so the request arrives from the window's side
            // and must still run the form's close events.
            qt::PeerOf(form->Handle())->close();
            ProcessMessages();
        }
        // Stops here if the form was not destroyed, since the checks below depend on the whole
        // close having run.
        ASSERT_TRUE(gone);
        EXPECT_EQ(kept.ShowCmd, c.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        EXPECT_EQ(kept.NormalPosition, moved);

        Form again(nullptr);
        again.DoCreate();
        // Given before Show, so the window has to come up in the kept state and not be changed
        // afterwards.
        again.SetWindowPlacement(kept);
        again.Show();
        ProcessMessages();
        EXPECT_EQ(again.GetWindowState(), c.maximised ? WindowState::wsMaximized : WindowState::wsNormal);
        // While maximised, BoundsRect would give the large window, so the normal rectangle is read
        // from the placement; the bounds are compared once the state is normal again.
        EXPECT_EQ(again.GetWindowPlacement().NormalPosition, moved);
        again.SetWindowState(WindowState::wsNormal);
        ProcessMessages();
        EXPECT_EQ(again.BoundsRect(), moved);
        EXPECT_EQ(RectOf(PeerOfForm(again)->geometry()), moved);
    }
}

TEST(FormPlacementTest, APlacementSetWhileHiddenTakesEffectOnShow) {
    Form form(nullptr);
    WindowPlacement placement;
    placement.Flags = WPF_RESTORETOMAXIMIZED;
    placement.ShowCmd = SW_SHOWMAXIMIZED;
    // An unusual position that must be stored and read back but not applied: the window's frame
    // still matches the free area exactly below.
    placement.MaxPosition = {-4, -4};
    placement.NormalPosition = {30, 20, 330, 220};
    form.SetWindowPlacement(placement);
    // A placement with a show command changes the state to come, not the visibility; only Show
    // makes the form visible.
    EXPECT_FALSE(form.Visible());

    form.Show();
    ProcessMessages();
    EXPECT_EQ(form.GetWindowState(), WindowState::wsMaximized);
    EXPECT_EQ(PeerOfForm(form)->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
    const WindowPlacement read = form.GetWindowPlacement();
    EXPECT_EQ(read.Flags, WPF_RESTORETOMAXIMIZED) << "the flags are kept";
    EXPECT_EQ(read.MaxPosition, (Point{-4, -4}));
    EXPECT_EQ(read.NormalPosition, placement.NormalPosition);

    form.SetWindowState(WindowState::wsNormal);
    ProcessMessages();
    EXPECT_EQ(form.BoundsRect(), placement.NormalPosition);
}

TEST(FormPlacementTest, APlacementsShowCommandGivesTheWindowState) {
    struct Case {
        const char* name;
        uint32_t showCmd;
        WindowState before;
        WindowState after;
    };
    // Except for the hide case, which must change nothing, the state before differs from the state
    // after, so a command that is ignored fails its row. An unknown command such as 42 counts as
    // normal.
    const Case cases[] = {
        {"hide leaves the state", SW_HIDE, WindowState::wsMaximized, WindowState::wsMaximized},
        {"show normal", SW_SHOWNORMAL, WindowState::wsMaximized, WindowState::wsNormal},
        {"shown minimised", SW_SHOWMINIMIZED, WindowState::wsNormal, WindowState::wsMinimized},
        {"maximised", SW_SHOWMAXIMIZED, WindowState::wsNormal, WindowState::wsMaximized},
        {"show without activating", SW_SHOWNOACTIVATE, WindowState::wsMinimized, WindowState::wsNormal},
        {"minimise", SW_MINIMIZE, WindowState::wsNormal, WindowState::wsMinimized},
        {"minimised without activating", SW_SHOWMINNOACTIVE, WindowState::wsMaximized, WindowState::wsMinimized},
        {"restore", SW_RESTORE, WindowState::wsMinimized, WindowState::wsNormal},
        {"beyond the known commands", 42, WindowState::wsMaximized, WindowState::wsNormal},
    };
    for (bool shown : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shown ? ", shown" : ", hidden"));
            Form form(nullptr);
            form.SetWindowState(c.before);
            if (shown) {
                form.Show();
                ProcessMessages();
            }
            // Starts from the form's own placement so that just the command and the rectangle
            // differ from what it already has.
            WindowPlacement placement = form.GetWindowPlacement();
            placement.ShowCmd = c.showCmd;
            // A new rectangle in each round shows that NormalPosition is taken whatever the
            // command is, even with SW_HIDE or a minimised result.
            placement.NormalPosition = {10, 10, 210, 160};
            form.SetWindowPlacement(placement);
            ProcessMessages();
            EXPECT_EQ(form.GetWindowState(), c.after);
            EXPECT_EQ(form.GetWindowPlacement().NormalPosition, placement.NormalPosition);
            // No command shows a hidden form or hides a shown one, so SW_HIDE leaves a visible
            // form visible.
            EXPECT_EQ(form.Visible(), shown);
        }
    }
}

TEST(FormPlacementTest, AWindowMinimisedFromMaximisedGoesBackToMaximised) {
    // Minimised by its window state or by a placement, hidden or shown; then restored by the window system
    // (as the user does from the task bar), which brings back what the window was minimised from.
    struct Case {
        const char* name;
        bool byPlacement;
        bool fromMaximised; // the window state before; for a placement, whether its flags ask for maximised
        bool showFirst;
    };
    const Case cases[] = {
        {"state, from maximised", false, true, true},
        {"state, from normal", false, false, true},
        {"state, from maximised, while hidden", false, true, false},
        {"placement asking for maximised", true, true, true},
        {"placement asking for normal", true, false, true},
        {"placement asking for maximised, while hidden", true, true, false},
    };
    const Rect normal{30, 20, 330, 220};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form(nullptr);
        form.SetBoundsRect(normal);
        if (c.showFirst) {
            form.Show();
            ProcessMessages();
        }
        if (c.byPlacement) {
            // In the placement cases the form was never maximised; the flag alone has to decide
            // what a later restore brings back.
            WindowPlacement placement = form.GetWindowPlacement();
            placement.ShowCmd = SW_SHOWMINIMIZED;
            placement.Flags = c.fromMaximised ? WPF_RESTORETOMAXIMIZED : 0;
            form.SetWindowPlacement(placement);
        } else {
            // Maximised and then minimised in two steps, with the messages handled between, so the
            // form passes through the state it must remember.
            if (c.fromMaximised) {
                form.SetWindowState(WindowState::wsMaximized);
                ProcessMessages();
            }
            form.SetWindowState(WindowState::wsMinimized);
        }
        // Needed for the cases set up while hidden: showing must keep the form minimised and not
        // open it at its normal size.
        form.Show();
        ProcessMessages();
        ASSERT_EQ(form.GetWindowState(), WindowState::wsMinimized);
        const WindowPlacement read = form.GetWindowPlacement();
        EXPECT_EQ(read.ShowCmd, SW_SHOWMINIMIZED);
        // Masked, so that only the restore flag is compared and other flags do not matter.
        EXPECT_EQ(read.Flags & WPF_RESTORETOMAXIMIZED, c.fromMaximised ? WPF_RESTORETOMAXIMIZED : 0u);
        EXPECT_EQ(read.NormalPosition, normal);

        qt::Peer* peer = PeerOfForm(form);
        // Clears just the minimised bit on the widget, as a restore from outside the program does,
        // and leaves the maximised bit as it was. The form's setter is not called, so the form has
        // to learn its new state from the window.
        peer->setWindowState(peer->windowState() & ~Qt::WindowMinimized);
        ProcessMessages();
        EXPECT_EQ(form.GetWindowState(), c.fromMaximised ? WindowState::wsMaximized : WindowState::wsNormal);
        // Even after going minimised and back to maximised, the normal rectangle must be the one
        // set at the start.
        form.SetWindowState(WindowState::wsNormal);
        ProcessMessages();
        EXPECT_EQ(form.BoundsRect(), normal);
    }
}

TEST(FormPlacementTest, BorderStylesGiveTheirWindowKindsAndFrames) {
    struct Case {
        const char* name;
        FormBorderStyle style;
        Qt::WindowType kind;
        bool frameless;
        bool fixedSize;
        int frameWidth;
        int frameHeight;
    };
    const int frame = GetSystemMetrics(SM_CXFRAME);
    const int dialogFrame = GetSystemMetrics(SM_CXDLGFRAME);
    ASSERT_GT(frame, 0);
    ASSERT_GT(dialogFrame, 0);
    // The two widths must differ, or the table could not tell a sizing frame from a dialog frame.
    ASSERT_NE(frame, dialogFrame);
    // The sizeable styles take the sizing frame and leave the size free; the single, dialog and
    // plain tool window styles take the dialog frame and fix the size. The style without a border
    // has no frame and is not fixed.
    const Case cases[] = {
        {"none", FormBorderStyle::bsNone, Qt::Window, true, false, 0, 0},
        {"single", FormBorderStyle::bsSingle, Qt::Window, false, true, dialogFrame, dialogFrame},
        {"sizeable", FormBorderStyle::bsSizeable, Qt::Window, false, false, frame, frame},
        {"dialog", FormBorderStyle::bsDialog, Qt::Dialog, false, true, dialogFrame, dialogFrame},
        {"tool window", FormBorderStyle::bsToolWindow, Qt::Tool, false, true, dialogFrame, dialogFrame},
        {"sizeable tool window", FormBorderStyle::bsSizeToolWin, Qt::Tool, false, false, frame, frame},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameSize(c.style), (Size{c.frameWidth, c.frameHeight})) << c.name;
        // Set before the window exists, and changed on a shown window (which stays shown).
        for (bool changeWhileShown : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (changeWhileShown ? ", changed while shown" : ", set first"));
            Form form(nullptr);
            form.SetBounds(40, 30, 220, 160);
            if (changeWhileShown) {
                form.Show();
                ProcessMessages();
                // Changing the window flags of a visible Qt widget hides it, so the form has to
                // show it again; the visibility check below covers this.
                form.SetBorderStyle(c.style);
            } else {
                form.SetBorderStyle(c.style);
                form.Show();
            }
            ProcessMessages();
            qt::Peer* peer = PeerOfForm(form);
            EXPECT_EQ(form.BorderStyle(), c.style);
            EXPECT_TRUE(peer->isVisible());
            EXPECT_EQ(peer->windowType(), c.kind);
            EXPECT_EQ((peer->windowFlags() & Qt::FramelessWindowHint) != 0, c.frameless);
            // Qt has no flag for a fixed size; equal minimum and maximum sizes are what stop the
            // user from resizing.
            EXPECT_EQ(peer->minimumSize() == peer->maximumSize(), c.fixedSize);
            // The bounds come from 40 + 220 and 30 + 160, and neither the frame nor a change of
            // style may shift them.
            EXPECT_EQ(form.BoundsRect(), (Rect{40, 30, 260, 190}));

            // The program may still size a fixed window.
            form.SetBounds(50, 35, 300, 200);
            ProcessMessages();
            EXPECT_EQ(RectOf(peer->geometry()), (Rect{50, 35, 350, 235}));
            if (c.fixedSize) {
                // The limits must move with the size the program sets; left at 220 by 160 they
                // would hold the window back.
                EXPECT_EQ(peer->maximumSize(), QSize(300, 200));
            }
            // And maximise it.
            form.SetWindowState(WindowState::wsMaximized);
            ProcessMessages();
            // Holds for the fixed styles too, so their size limits must give way while maximised.
            EXPECT_EQ(peer->frameGeometry(), QGuiApplication::primaryScreen()->availableGeometry());
            form.SetWindowState(WindowState::wsNormal);
            ProcessMessages();
            EXPECT_EQ(form.BoundsRect(), (Rect{50, 35, 350, 235}));
        }
    }
}

TEST(FormPlacementTest, StayOnTopIsAHintOfTheWindow) {
    for (bool changeWhileShown : {false, true}) {
        SCOPED_TRACE(changeWhileShown ? "changed while shown" : "set first");
        Form form(nullptr);
        if (changeWhileShown) {
            form.Show();
            ProcessMessages();
        }
        form.SetStyle(FormStyle::fsStayOnTop);
        form.Show();
        ProcessMessages();
        qt::Peer* peer = PeerOfForm(form);
        EXPECT_TRUE(peer->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(peer->isVisible());
        // Checked without handling messages first: the hint must go at once, and the window must
        // not stay hidden by the change of flags.
        form.SetStyle(FormStyle::fsNormal);
        EXPECT_FALSE(peer->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(peer->isVisible());
    }
}

TEST(FormPlacementTest, ScreenCentredFormsCentreOnTheirFirstShow) {
    for (FormPosition position : {FormPosition::poScreenCenter, FormPosition::poDesktopCenter}) {
        Form form(nullptr);
        form.SetBounds(0, 0, 200, 100);
        form.SetPosition(position);
        form.Show();
        ProcessMessages();
        // The expected rectangle keeps the form's size: on a screen of 800 by 600 it would be
        // {300, 250, 500, 350}.
        const Rect centred{(Screen::Width() - 200) / 2, (Screen::Height() - 100) / 2, (Screen::Width() - 200) / 2 + 200,
                           (Screen::Height() - 100) / 2 + 100};
        EXPECT_EQ(form.BoundsRect(), centred);
        // Moved and shown again, it stays where it was put.
        form.Hide();
        // Moved while hidden, so a second centring on show would overwrite this position and fail
        // the check.
        form.SetBounds(5, 6, 200, 100);
        form.Show();
        ProcessMessages();
        EXPECT_EQ(form.BoundsRect(), (Rect{5, 6, 205, 106}));
    }
    // A form that first shows maximised goes back to the centre.
    Form form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    form.SetPosition(FormPosition::poScreenCenter);
    // The centre must go into the normal rectangle although the window never shows there first;
    // otherwise restoring would bring back 0, 0.
    form.SetWindowState(WindowState::wsMaximized);
    form.Show();
    ProcessMessages();
    form.SetWindowState(WindowState::wsNormal);
    ProcessMessages();
    EXPECT_EQ(form.BoundsRect().Left, (Screen::Width() - 200) / 2);
    EXPECT_EQ(form.BoundsRect().Top, (Screen::Height() - 100) / 2);
}

TEST(FormPlacementTest, PixelsPerInchDefaultMonitorAndIcon) {
    Form form(nullptr);
    EXPECT_EQ(form.PixelsPerInch(), Screen::PixelsPerInch());
    form.SetDefaultMonitor(DefaultMonitor::dmPrimary);
    EXPECT_EQ(form.GetDefaultMonitor(), DefaultMonitor::dmPrimary);

    Bitmap icon;
    icon.SetSize(16, 16);
    form.SetIcon(icon);
    form.Show();
    ProcessMessages();
    EXPECT_FALSE(PeerOfForm(form)->windowIcon().isNull());
    // An empty bitmap takes the icon away from the shown window at once, with no messages handled
    // between.
    form.SetIcon(Bitmap());
    EXPECT_TRUE(PeerOfForm(form)->windowIcon().isNull());
}

// A window that shows over the others without activating (the way a splash does).
class NoActivateForm : public Form {
public:
    using Form::Form;

protected:
    // The base fills the record first. Style is then replaced as a whole, dropping the caption and
    // sizing bits of a usual form, while ExStyle only gains a bit and keeps the base's others.
    void CreateParams(CreateParamsRec& params) override {
        Form::CreateParams(params);
        params.Style = WS_POPUP | WS_BORDER;
        params.ExStyle |= WS_EX_NOACTIVATE;
    }
};

TEST(FormPlacementTest, AFormThatDoesNotActivateLeavesTheFocusWhereItIs) {
    Form main(nullptr);
    main.SetBounds(0, 0, 300, 200);
    Box* box = Create<Box>(&main);
    box->SetParent(&main);
    box->SetBounds(10, 10, 80, 30);
    main.Show();
    ProcessMessages();
    // The starting point for the test: without the focus in the main form, the later checks would
    // prove nothing.
    ASSERT_EQ(GetFocus(), box->Handle());

    NoActivateForm splash(nullptr);
    // Gives the second form a control that could take the focus, so leaving the focus alone is a
    // real choice.
    Box* inner = Create<Box>(&splash);
    inner->SetParent(&splash);
    inner->SetBounds(5, 5, 50, 20);
    int shows = 0;
    splash.OnShow = [&](Object*) { ++shows; };
    splash.SetBounds(100, 80, 200, 120);
    splash.Show();
    ProcessMessages();
    EXPECT_TRUE(PeerOfForm(splash)->isVisible());
    // The form shows by another path than usual, yet OnShow must still run exactly once.
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(GetFocus(), box->Handle());
    EXPECT_EQ(GetActiveWindow(), main.Handle());
    // Not activating must not come from disabling the window.
    EXPECT_TRUE(PeerOfForm(splash)->isEnabled());
}

} // namespace
} // namespace kx::fw
