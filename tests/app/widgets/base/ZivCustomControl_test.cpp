// The set's control bases on real forms offscreen: AfterEnter and AfterExit after focus moves made by real
// keys and clicks, the wheel event, the controller link, About, and the streaming hooks before any
// collection exists.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/ZivExceptions.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QApplication>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Goes through the control's window handle to the Qt widget behind it, because QTest and
// QApplication deliver events to widgets and not to framework controls.
QWidget* widgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

// A control that takes the focus when clicked, as the set's entry controls do.
class Field : public TZivCustomControl {
public:
    explicit Field(fw::Component* owner) : TZivCustomControl(owner) { SetTabStop(true); }

protected:
    // Moves the focus before the inherited handling runs. The guard skips a control that already
    // has the focus, so clicking it again starts no further move, and one that cannot take it.
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override {
        if (!Focused() && CanFocus()) {
            SetFocus();
        }
        TZivCustomControl::MouseDown(button, shift, x, y);
    }
};

// Used where the controller link is under test. It adds no mouse handling, since those tests ask
// for the window directly and do not click.
class EntryField : public TZivCustomControlEx {
public:
    explicit EntryField(fw::Component* owner) : TZivCustomControlEx(owner) { SetTabStop(true); }
};

// One focus event as a handler saw it: which event, for which control, and where the focus was then.
struct FocusEvent {
    std::string what;
    fw::Object* sender;
    // Read when the handler runs, not when the move began. That is how a test can tell a notice
    // delivered after the move from one delivered during it.
    fw::WindowHandle focus;
    // Compares all three members, so a test can check a whole event list, order included, with one
    // EXPECT_EQ.
    friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

// Holds three fields a, b and c in tab order, with handlers that append to one shared log. The
// form owns the fields and the vector only points at them, so a test that deletes a field must
// also erase its entry.
class ZivCustomControlTest : public ::testing::Test {
protected:
    ZivCustomControlTest() {
        fw::ResetKeyStates();
        form.SetBounds(0, 0, 300, 200);
        for (int i = 0; i < 3; ++i) {
            Field* field = fw::Create<Field>(&form);
            field->SetParent(&form);
            // The tops are 10, 50 and 90 with a height of 24, so the fields do not overlap and a
            // click at (5, 5) inside one can hit only that one.
            field->SetBounds(10, 10 + 40 * i, 100, 24);
            Watch(field, i == 0 ? "a" : i == 1 ? "b" : "c");
            fields.push_back(field);
        }
    }

    void Watch(Field* field, const std::string& name) {
        // The name is captured by value because the argument is a temporary string that is gone
        // once Watch returns, while the handler lives as long as the field.
        field->AfterEnter = [this, name](fw::Object* sender) {
            events.push_back({"enter " + name, sender, fw::GetFocus()});
        };
        field->AfterExit = [this, name](fw::Object* sender) {
            events.push_back({"exit " + name, sender, fw::GetFocus()});
        };
    }

    // Each focus test starts here. The second message run delivers the notices caused by focusing
    // a, and the clear then drops them, so the log holds only what the test does next. The
    // function has to return void because ASSERT_EQ leaves it with a plain return.
    void ShowWithFocusOnFirst() {
        form.Show();
        fw::ProcessMessages();
        fields[0]->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), fields[0]->Handle());
        events.clear();
    }

    fw::Form form{nullptr};
    std::vector<Field*> fields;
    std::vector<FocusEvent> events;
};

TEST_F(ZivCustomControlTest, AfterEnterAndAfterExitRunOnceTheFocusHasMoved) {
    ShowWithFocusOnFirst();
    const fw::WindowHandle b = fields[1]->Handle();
    const fw::WindowHandle c = fields[2]->Handle();

    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    // Posted, not called: nothing has run while the focus moved.
    EXPECT_TRUE(events.empty());
    fw::ProcessMessages();
    // Even a's exit sees the focus on b: both notices arrive after the move is complete, the exit
    // before the enter.
    EXPECT_EQ(events, (std::vector<FocusEvent>{{"exit a", fields[0], b}, {"enter b", fields[1], b}}));

    events.clear();
    // The click reaches Field::MouseDown, which asks for the focus, so a mouse move of the focus
    // must give the same pair of notices as Tab.
    QTest::mouseClick(widgetOf(*fields[2]), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    fw::ProcessMessages();
    EXPECT_EQ(events, (std::vector<FocusEvent>{{"exit b", fields[1], c}, {"enter c", fields[2], c}}));

    // Without handlers nothing is raised, and the other controls still get theirs.
    events.clear();
    fields[0]->AfterEnter = nullptr;
    // Tab on the last field wraps round to a. Its enter handler is now empty, which leaves c's
    // exit as the only entry.
    QTest::keyClick(widgetOf(*fields[2]), Qt::Key_Tab);
    fw::ProcessMessages();
    EXPECT_EQ(events, (std::vector<FocusEvent>{{"exit c", fields[2], fields[0]->Handle()}}));
}

TEST_F(ZivCustomControlTest, AControlFreedWithItsNoticesQueuedHearsNothing) {
    ShowWithFocusOnFirst();
    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    // Deleted between the key and the message run, while a's exit notice is still queued.
    // Delivering it would call into a destroyed object.
    delete fields[0];
    // The indexes shift here: from now on fields[0] is b and fields[1] is c.
    fields.erase(fields.begin());
    fw::ProcessMessages();
    EXPECT_EQ(events, (std::vector<FocusEvent>{{"enter b", fields[0], fields[0]->Handle()}}));

    // Gone while its AfterEnter waits. The focus goes back to the next control in tab order (b), which hears
    // of it; the freed control hears nothing.
    events.clear();
    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    delete fields[1];
    fields.erase(fields.begin() + 1);
    fw::ProcessMessages();
    const fw::WindowHandle b = fields[0]->Handle();
    // The exit of b was queued by the Tab, but by the time it runs the deletion of c has brought
    // the focus back, so it too records b as focused.
    EXPECT_EQ(events, (std::vector<FocusEvent>{{"exit b", fields[0], b}, {"enter b", fields[0], b}}));
}

TEST_F(ZivCustomControlTest, TheWheelReachesOnMouseWheelWithItsKeysDeltaAndPosition) {
    ShowWithFocusOnFirst();
    struct Wheel {
        fw::Object* sender;
        fw::ShiftState shift;
        int16_t delta;
        uint16_t x;
        uint16_t y;
    };
    std::vector<Wheel> wheels;
    // Capturing the local vector by reference works because sendEvent below calls the handler
    // before it returns; no message run is needed.
    fields[0]->OnMouseWheel = [&](fw::Object* sender, fw::ShiftState shift, int16_t delta, uint16_t x, uint16_t y) {
        wheels.push_back({sender, shift, delta, x, y});
    };
    QWidget* widget = widgetOf(*fields[0]);
    const QPoint local(7, 9);
    const QPoint global = widget->mapToGlobal(local);
    // Wheel angles come in steps of 120, so these are one notch one way and two the other. Both
    // must arrive unscaled and with their sign.
    for (const int delta : {-120, 240}) {
        QWheelEvent wheel(local, global, QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
    }
    ASSERT_EQ(wheels.size(), 2u);
    EXPECT_EQ(wheels[0].sender, fields[0]);
    EXPECT_EQ(wheels[0].delta, -120);
    EXPECT_EQ(wheels[1].delta, 240);
    EXPECT_TRUE(wheels[0].shift & fw::ssCtrl);
    // The handler gets the global position, not the local (7, 9). The cast matches its unsigned
    // 16-bit parameters.
    EXPECT_EQ(wheels[0].x, static_cast<uint16_t>(global.x()));
    EXPECT_EQ(wheels[0].y, static_cast<uint16_t>(global.y()));
}

TEST_F(ZivCustomControlTest, AboutIsFixedAndNoStreamerExistsBeforeACollection) {
    EXPECT_EQ(fields[0]->About(), "v3.08");
    // Setting the text is accepted without an error but changes nothing.
    fields[0]->SetAbout("other");
    EXPECT_EQ(fields[0]->About(), "v3.08");
    EXPECT_EQ(fields[0]->CollectionStreamer(), nullptr);
    EXPECT_EQ(fields[0]->GetChildOwner(), nullptr);
    int children = 0;
    // The callback counts the children offered for streaming, and without a collection it must not
    // be called at all.
    fields[0]->GetChildren([&](fw::Component*) { ++children; }, &form);
    EXPECT_EQ(children, 0);
    TZivComponent component(nullptr);
    EXPECT_EQ(component.About(), "v3.08");
    TZivGraphicControl graphic(nullptr);
    EXPECT_EQ(graphic.About(), "v3.08");
    EXPECT_EQ(graphic.GetChildOwner(), nullptr);
}

// The field has its parent but no window yet, and the form has no controller. Each test therefore
// decides what the field finds when HandleNeeded first asks for the window.
class ControllerLinkTest : public ::testing::Test {
protected:
    ControllerLinkTest() {
        form.SetBounds(0, 0, 300, 200);
        field = fw::Create<EntryField>(&form);
        field->SetParent(&form);
        field->SetBounds(10, 10, 100, 24);
    }

    fw::Form form{nullptr};
    EntryField* field;
};

TEST_F(ControllerLinkTest, ARunTimeControlWithoutAControllerRefusesItsWindow) {
    // A try block instead of EXPECT_THROW, so that the message can be read as well as the type.
    try {
        field->HandleNeeded();
        FAIL() << "no error";
    } catch (const ENoControllerAssigned& error) {
        EXPECT_EQ(error.Message(), "No Controller assigned");
    }
    // The refusal must leave no half-made window behind.
    EXPECT_FALSE(field->HandleAllocated());
    EXPECT_EQ(field->Controller(), nullptr);
}

TEST_F(ControllerLinkTest, TheFormsControllerIsTakenWhenPlacedAndForgottenWhenFreed) {
    // Creating the controller with the form as owner is enough: the field already placed there
    // links to it without any call on the field.
    auto* controller = fw::Create<TZivController>(&form);
    EXPECT_EQ(field->Controller(), controller);
    EXPECT_TRUE(field->ControllerAssigned());
    field->HandleNeeded();
    EXPECT_TRUE(field->HandleAllocated());
    // The field outlives its controller, so the link has to be cleared or it would point at freed
    // memory.
    delete controller;
    EXPECT_EQ(field->Controller(), nullptr);

    // A controller that was there first is found when the window is made.
    fw::Form other(nullptr);
    auto* present = fw::Create<TZivController>(&other);
    auto* late = fw::Create<EntryField>(&other);
    late->SetParent(&other);
    // Placing a control does not search for an older controller; the link stays null until the
    // window is needed.
    EXPECT_EQ(late->Controller(), nullptr);
    late->HandleNeeded();
    EXPECT_EQ(late->Controller(), present);
}

TEST_F(ControllerLinkTest, InDesignAControllerIsFoundOrMade) {
    // Has to come before HandleNeeded, as the design state decides whether a missing controller is
    // an error or gets created.
    form.SetDesigning(true);
    field->HandleNeeded();
    ASSERT_NE(field->Controller(), nullptr);
    EXPECT_EQ(field->Controller()->Name(), "ZivController1");
    EXPECT_EQ(field->Controller()->Owner(), &form);
    EXPECT_EQ(FindController(&form), field->Controller());

    // ResolveController keeps a form's controller and makes no second one.
    TZivController* resolved = nullptr;
    // Counted after the first controller exists, so an equal count later proves that none was
    // added.
    const int count = form.ComponentCount();
    ResolveController(&form, resolved);
    EXPECT_EQ(resolved, field->Controller());
    EXPECT_EQ(form.ComponentCount(), count);
}

TEST_F(ControllerLinkTest, InDesignATakenNameFreesTheNewControllerAndPassesTheErrorOn) {
    form.SetDesigning(true);
    auto* squatter = fw::Create<TZivComponent>(&form);
    // Occupies the name that the automatically made controller would get, so naming it fails.
    squatter->SetName("ZivController1");
    const int count = form.ComponentCount();
    EXPECT_THROW(field->HandleNeeded(), fw::EComponentError);
    // The count is back to its earlier value, which shows that the new controller was destroyed
    // and not left on the form without a name.
    EXPECT_EQ(form.ComponentCount(), count);
    EXPECT_EQ(field->Controller(), nullptr);
    EXPECT_EQ(FindController(&form), nullptr);

    TZivController* resolved = nullptr;
    EXPECT_THROW(ResolveController(&form, resolved), fw::EComponentError);
    // The caller's pointer stays null when the call throws, so it cannot refer to the freed
    // controller.
    EXPECT_EQ(resolved, nullptr);
}

// The search follows parents, not owners. A form passed in does not count as its own parent form,
// a field that is merely owned by the form yields null, and a nested one climbs through its parent
// field to the form.
TEST(GetImmediateParentFormTest, StartsAtTheParent) {
    fw::Form form(nullptr);
    EXPECT_EQ(GetImmediateParentForm(&form), nullptr);
    auto* field = fw::Create<Field>(&form);
    EXPECT_EQ(GetImmediateParentForm(field), nullptr);
    field->SetParent(&form);
    EXPECT_EQ(GetImmediateParentForm(field), &form);
    auto* inner = fw::Create<Field>(&form);
    inner->SetParent(field);
    EXPECT_EQ(GetImmediateParentForm(inner), &form);
}

} // namespace
} // namespace kx::widgets
