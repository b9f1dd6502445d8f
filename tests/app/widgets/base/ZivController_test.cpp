// The form's controller on real forms offscreen: the pre- and post-edit notices after focus moves made by
// real keys and clicks, the delayed notice, the focus move, the validation walks over real entry fields and
// the error box they lead to, the epoch, special buttons, the timer pool's triggers, and notices whose
// object was freed (or replaced by another at the same address) before they arrived.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/ZivHelpers.h"
#include "app/widgets/base/ZivMessages.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/entry/Zivef.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"
#include "platform/Clock.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kx::widgets {
namespace {

QWidget* widgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

// A plain control that takes the focus when clicked (a button, say).
class PlainControl : public TZivCustomControl {
public:
    explicit PlainControl(fw::Component* owner) : TZivCustomControl(owner) { SetTabStop(true); }

protected:
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override {
        if (!Focused() && CanFocus()) {
            SetFocus();
        }
        TZivCustomControl::MouseDown(button, shift, x, y);
    }
};

// A real entry field whose own check answers the code it is given. On top of it, what the field's focus
// handling does with its controller: it tells the controller when it is entered and left and clears the
// pending error when it gets the focus. Error reports posted to it are recorded and then shown by the field.
class CodedField : public TZivBaseEntryField {
public:
    explicit CodedField(fw::Component* owner) : TZivBaseEntryField(owner) {}

    void WndProc(fw::Message& message) override {
        if (message.Msg == OM_REPORTERROR) {
            reported.push_back(static_cast<uint16_t>(message.WParam));
        }
        TZivBaseEntryField::WndProc(message);
    }

    uint16_t error = 0;
    int validations = 0;
    std::vector<uint16_t> reported;

protected:
    void efEdit(fw::Message&, uint16_t) override {}
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override {
        ++validations;
        return error;
    }
    void MouseDown(fw::MouseButton button, fw::ShiftState shift, int x, int y) override {
        if (!Focused() && CanFocus()) {
            SetFocus();
        }
        TZivBaseEntryField::MouseDown(button, shift, x, y);
    }
};

// One edit notice as a handler saw it: which, for which field, the other control, and where the focus was.
struct EditEvent {
    std::string what;
    fw::Object* sender;
    fw::WinControl* other;
    fw::WindowHandle focus;
    friend bool operator==(const EditEvent&, const EditEvent&) = default;
};

struct MessageBoxSeen {
    std::string text;
    std::string caption;
    uint32_t flags;
    friend bool operator==(const MessageBoxSeen&, const MessageBoxSeen&) = default;
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() {
        fw::ResetKeyStates();
        previousBox =
            fw::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, uint32_t flags) {
                boxes.push_back({text, caption, flags});
                return fw::IDOK;
            });
        previousHandler = fw::SetExceptionHandler(
            [this](fw::Object* sender, const std::exception& error) { handled.emplace_back(sender, error.what()); });
        form.SetBounds(0, 0, 300, 240);
        controller = fw::Create<TZivController>(&form);
        for (int i = 0; i < 3; ++i) {
            auto* field = fw::Create<CodedField>(&form);
            field->SetParent(&form);
            field->SetBounds(10, 10 + 40 * i, 100, 24);
            fields.push_back(field);
        }
        plain = fw::Create<PlainControl>(&form);
        plain->SetParent(&form);
        plain->SetBounds(10, 130, 100, 24);
        controller->OnPreEdit = [this](fw::Object* sender, fw::WinControl* losing) {
            edits.push_back({"pre", sender, losing, fw::GetFocus()});
        };
        controller->OnPostEdit = [this](fw::Object* sender, fw::WinControl* gaining) {
            edits.push_back({"post", sender, gaining, fw::GetFocus()});
        };
    }
    ~ControllerTest() override {
        fw::SetMessageBoxHandler(previousBox);
        fw::SetExceptionHandler(previousHandler);
    }

    void ShowWithFocusOnFirst() {
        form.Show();
        fw::ProcessMessages();
        fields[0]->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), fields[0]->Handle());
        edits.clear();
    }

    fw::Form form{nullptr};
    TZivController* controller;
    std::vector<CodedField*> fields;
    PlainControl* plain;
    std::vector<EditEvent> edits;
    std::vector<MessageBoxSeen> boxes;
    std::vector<std::pair<fw::Object*, std::string>> handled;
    fw::MessageBoxHandler previousBox;
    fw::ExceptionHandler previousHandler;
};

TEST_F(ControllerTest, ANewControllerHoldsTheSharedEntryState) {
    EXPECT_EQ(controller->EntryOptions(), kDefaultEntryOptions);
    EXPECT_TRUE(controller->HasEntryOption(efoBeepOnError));
    EXPECT_FALSE(controller->HasEntryOption(efoAutoAdvanceChar));
    EXPECT_EQ(EfoBit(efoInsertPushes), 0x20);
    ASSERT_EQ(controller->EntryCommands().GetCount(), 3);
    EXPECT_TRUE(controller->EntryCommands().GetCommandTable("Default")->Active());
    EXPECT_FALSE(controller->EntryCommands().GetCommandTable("WordStar")->Active());
    EXPECT_FALSE(controller->EntryCommands().GetCommandTable("Grid")->Active());
    EXPECT_EQ(controller->GetEpoch(), DefaultEpoch());
    EXPECT_TRUE(controller->InsertMode());
    EXPECT_FALSE(controller->ErrorPending());
    EXPECT_EQ(controller->ErrorText(), "");
    EXPECT_EQ(controller->About(), "v3.08");
    EXPECT_EQ(controller->TimerPool().Owner(), controller);
    EXPECT_FALSE(controller->HandleAllocated());
    EXPECT_EQ(FindController(&form), controller);
    // A field made after the controller finds it when its window is made.
    EXPECT_EQ(fields[0]->Controller(), nullptr);
    fields[0]->HandleNeeded();
    EXPECT_EQ(fields[0]->Controller(), controller);

    // Freeing it frees its pool and its window.
    const fw::Object* pool = &controller->TimerPool();
    const fw::WindowHandle window = controller->GetHandle();
    EXPECT_TRUE(fw::IsWindow(window));
    delete controller;
    EXPECT_FALSE(fw::IsLiveObject(pool));
    EXPECT_FALSE(fw::IsWindow(window));
    EXPECT_EQ(fields[0]->Controller(), nullptr);
}

TEST_F(ControllerTest, PreEditAndPostEditRunOnceTheFocusHasMovedWithTheOtherControl) {
    form.Show();
    fw::ProcessMessages();
    fields[0]->SetFocus();
    fw::ProcessMessages();
    // The first field was entered from nowhere.
    ASSERT_FALSE(edits.empty());
    EXPECT_EQ(edits.back(), (EditEvent{"pre", fields[0], nullptr, fields[0]->Handle()}));
    edits.clear();
    const fw::WindowHandle b = fields[1]->Handle();
    const fw::WindowHandle c = fields[2]->Handle();

    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    // Posted, not called: nothing has run while the focus moved.
    EXPECT_TRUE(edits.empty());
    fw::ProcessMessages();
    EXPECT_EQ(edits, (std::vector<EditEvent>{{"post", fields[0], fields[1], b}, {"pre", fields[1], fields[0], b}}));

    edits.clear();
    QTest::mouseClick(widgetOf(*fields[2]), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    fw::ProcessMessages();
    EXPECT_EQ(edits, (std::vector<EditEvent>{{"post", fields[1], fields[2], c}, {"pre", fields[2], fields[1], c}}));

    // Left for a control that is no entry field: only the post-edit notice, naming that control.
    edits.clear();
    QTest::mouseClick(widgetOf(*plain), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    fw::ProcessMessages();
    EXPECT_EQ(edits, (std::vector<EditEvent>{{"post", fields[2], plain, plain->Handle()}}));

    // Whether a handler is assigned is asked on arrival: one assigned after the move still hears it, one
    // removed before arrival does not.
    edits.clear();
    auto onPre = controller->OnPreEdit;
    controller->OnPreEdit = nullptr;
    QTest::mouseClick(widgetOf(*fields[0]), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    controller->OnPreEdit = onPre;
    controller->OnPostEdit = nullptr;
    fw::ProcessMessages();
    EXPECT_EQ(edits, (std::vector<EditEvent>{{"pre", fields[0], plain, fields[0]->Handle()}}));
}

TEST_F(ControllerTest, NoticesWhoseObjectWasFreedBeforeTheyArriveAreDropped) {
    ShowWithFocusOnFirst();
    // The field left is freed with its post-edit notice queued: that notice is dropped, and the field
    // entered hears of no control it came from, since that control's window is gone.
    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    delete fields[0];
    fields.erase(fields.begin());
    fw::ProcessMessages();
    EXPECT_EQ(edits, (std::vector<EditEvent>{{"pre", fields[0], nullptr, fields[0]->Handle()}}));

    // The field entered is freed: its pre-edit notice is dropped, the field left hears of no control.
    edits.clear();
    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    delete fields[1];
    fields.erase(fields.begin() + 1);
    fw::ProcessMessages();
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].what, "post");
    EXPECT_EQ(edits[0].sender, fields[0]);
    EXPECT_EQ(edits[0].other, nullptr);

    // A focus move to a field freed meanwhile does nothing.
    const fw::WindowHandle focus = fw::GetFocus();
    controller->PostFocusControl(fields[0]);
    delete fields[0];
    fields.clear();
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), focus);
    EXPECT_TRUE(handled.empty());
}

TEST_F(ControllerTest, AControllerFreedWithItsNoticesQueuedRaisesNothing) {
    ShowWithFocusOnFirst();
    int delayed = 0;
    controller->OnDelayNotify = [&](fw::Object*, uint16_t) { ++delayed; };
    QTest::keyClick(widgetOf(*fields[0]), Qt::Key_Tab);
    controller->DelayNotify(plain, 1);
    controller->PostFocusControl(fields[2]);
    delete controller;
    fw::ProcessMessages();
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(delayed, 0);
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_TRUE(handled.empty());
}

TEST_F(ControllerTest, AHandlerThatFreesTheControllerEndsItsNoticesThere) {
    ShowWithFocusOnFirst();
    std::vector<uint16_t> codes;
    controller->OnDelayNotify = [this, &codes](fw::Object*, uint16_t code) {
        codes.push_back(code);
        // The form closes the window the controller belongs to, say. The handler goes with the
        // controller, so freeing it is the last thing the handler does.
        TZivController* gone = controller;
        controller = nullptr;
        delete gone;
    };
    controller->DelayNotify(plain, 1);
    controller->DelayNotify(plain, 2);
    controller->PostFocusControl(fields[2]);
    fw::ProcessMessages();
    EXPECT_EQ(codes, (std::vector<uint16_t>{1}));
    EXPECT_EQ(fw::GetFocus(), fields[0]->Handle());
    EXPECT_TRUE(handled.empty());
}

TEST_F(ControllerTest, DelayNotifyPostsOnlyForAHandlerAndChecksTheSenderOnArrival) {
    // Without a handler nothing is posted, and no window is made.
    controller->DelayNotify(plain, 3);
    EXPECT_FALSE(controller->HandleAllocated());

    std::vector<std::pair<fw::Object*, uint16_t>> notices;
    controller->OnDelayNotify = [&](fw::Object* sender, uint16_t code) { notices.emplace_back(sender, code); };
    controller->DelayNotify(plain, 5);
    controller->DelayNotify(nullptr, 0xFFFF);
    EXPECT_TRUE(controller->HandleAllocated());
    EXPECT_TRUE(notices.empty());
    fw::ProcessMessages();
    EXPECT_EQ(notices, (std::vector<std::pair<fw::Object*, uint16_t>>{{plain, 5}, {nullptr, 0xFFFF}}));

    // A sender freed, and another object made at its address, before the notice arrives: dropped.
    notices.clear();
    alignas(fw::Component) unsigned char storage[sizeof(fw::Component)];
    auto* first = new (storage) fw::Component(nullptr);
    controller->DelayNotify(first, 7);
    first->~Component();
    auto* second = new (storage) fw::Component(nullptr);
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    controller->DelayNotify(plain, 8);
    fw::ProcessMessages();
    EXPECT_EQ(notices, (std::vector<std::pair<fw::Object*, uint16_t>>{{plain, 8}}));

    // The object now at that address gets its own notices.
    notices.clear();
    controller->DelayNotify(second, 9);
    fw::ProcessMessages();
    EXPECT_EQ(notices, (std::vector<std::pair<fw::Object*, uint16_t>>{{second, 9}}));
    second->~Component();
}

TEST_F(ControllerTest, AHandlerThatRaisesGoesToTheExceptionHandlerAndTheNextNoticeRuns) {
    std::vector<uint16_t> codes;
    controller->OnDelayNotify = [&](fw::Object*, uint16_t code) {
        codes.push_back(code);
        if (code == 1) {
            throw fw::Exception("notice failed");
        }
    };
    controller->DelayNotify(plain, 1);
    controller->DelayNotify(plain, 2);
    fw::ProcessMessages();
    EXPECT_EQ(codes, (std::vector<uint16_t>{1, 2}));
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].first, controller);
    EXPECT_EQ(handled[0].second, "notice failed");
}

TEST_F(ControllerTest, AFocusMoveShowsTheControlAndFocusesItWhenItCan) {
    ShowWithFocusOnFirst();
    fields[2]->Hide();
    controller->PostFocusControl(fields[2]);
    EXPECT_FALSE(fields[2]->Visible());
    fw::ProcessMessages();
    EXPECT_TRUE(fields[2]->Visible());
    EXPECT_EQ(fw::GetFocus(), fields[2]->Handle());

    // A disabled control is shown but cannot take the focus; no error.
    fields[1]->Hide();
    fields[1]->SetEnabled(false);
    controller->PostFocusControl(fields[1]);
    fw::ProcessMessages();
    EXPECT_TRUE(fields[1]->Visible());
    EXPECT_EQ(fw::GetFocus(), fields[2]->Handle());
    EXPECT_TRUE(handled.empty());
}

TEST_F(ControllerTest, TheErrorBoxShowsTheMessageUnlessOnErrorTakesIt) {
    controller->DoOnError(fields[0], 258, "A value is required in this field");
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{
                         {"A value is required in this field", "Error", fw::MB_OK | fw::MB_ICONERROR}}));

    boxes.clear();
    std::vector<std::tuple<fw::Object*, uint16_t, std::string>> errors;
    controller->OnError = [&](fw::Object* sender, uint16_t code, const std::string& text) {
        errors.emplace_back(sender, code, text);
    };
    controller->DoOnError(fields[1], 0x8000, "Own check failed");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(errors,
              (std::vector<std::tuple<fw::Object*, uint16_t, std::string>>{{fields[1], 0x8000, "Own check failed"}}));
}

struct EpochCase {
    const char* name;
    int32_t value;
    int32_t expected;
};
void PrintTo(const EpochCase& c, std::ostream* out) {
    *out << c.name;
}

class ControllerEpochTest : public ::testing::TestWithParam<EpochCase> {};

TEST_P(ControllerEpochTest, SetEpochKeepsOnly1600To3999) {
    TZivController controller(nullptr);
    controller.SetEpoch(1990);
    ASSERT_EQ(controller.GetEpoch(), 1990);
    controller.SetEpoch(GetParam().value);
    EXPECT_EQ(controller.GetEpoch(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Epochs, ControllerEpochTest,
                         ::testing::Values(EpochCase{"JustBelow", 1599, 1990}, EpochCase{"Lowest", 1600, 1600},
                                           EpochCase{"Highest", 3999, 3999}, EpochCase{"JustAbove", 4000, 1990},
                                           EpochCase{"Negative", -2000, 1990}, EpochCase{"Same", 1990, 1990}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControllerEpochEventTest, OnGetEpochAnswersEveryReadAndStoresNothing) {
    TZivController controller(nullptr);
    controller.SetEpoch(1950);
    int reads = 0;
    controller.OnGetEpoch = [&](fw::Object* sender, int32_t& epoch) {
        EXPECT_EQ(sender, &controller);
        EXPECT_EQ(epoch, 1950);
        ++reads;
        epoch = 2100 + reads;
    };
    EXPECT_EQ(controller.GetEpoch(), 2101);
    EXPECT_EQ(controller.Epoch(), 2102);
    controller.OnGetEpoch = nullptr;
    EXPECT_EQ(controller.GetEpoch(), 1950);
}

TEST_F(ControllerTest, IsSpecialButtonAsksOnIsSpecialControlForTheWindowsControl) {
    EXPECT_FALSE(controller->IsSpecialButton(plain->Handle()));

    std::vector<fw::WinControl*> asked;
    controller->OnIsSpecialControl = [&](fw::Object* sender, fw::WinControl* control, bool& special) {
        EXPECT_EQ(sender, controller);
        EXPECT_FALSE(special);
        asked.push_back(control);
        special = control == plain;
    };
    EXPECT_TRUE(controller->IsSpecialButton(plain->Handle()));
    EXPECT_FALSE(controller->IsSpecialButton(fields[1]->Handle()));
    // A handle that names no control (none, or a window that is gone) gives a null control.
    const fw::WindowHandle gone = fields[2]->Handle();
    delete fields[2];
    fields.pop_back();
    EXPECT_FALSE(controller->IsSpecialButton(gone));
    EXPECT_FALSE(controller->IsSpecialButton(0));
    EXPECT_EQ(asked, (std::vector<fw::WinControl*>{plain, fields[1], nullptr, nullptr}));
}

TEST_F(ControllerTest, TwoInvalidFieldsGiveTheFirstOneReportAndOneFocusMove) {
    ShowWithFocusOnFirst();
    fields[1]->error = 258;
    fields[2]->error = 257;
    fw::Component other(nullptr);
    std::vector<fw::Component*> list{&other, plain, fields[0], fields[1], fields[2]};

    EXPECT_EQ(controller->ValidateTheseEntryFields(list), fields[1]);
    EXPECT_TRUE(controller->ErrorPending());
    EXPECT_EQ(fields[0]->validations, 1);
    EXPECT_EQ(fields[2]->validations, 0);
    // Asked again before the field has the focus: the same answer, nothing more posted.
    EXPECT_EQ(controller->ValidateTheseEntryFields(list), fields[1]);
    fw::ProcessMessages();
    EXPECT_EQ(fields[1]->reported, (std::vector<uint16_t>{258}));
    EXPECT_TRUE(fields[2]->reported.empty());
    EXPECT_EQ(fw::GetFocus(), fields[1]->Handle());
    EXPECT_EQ(boxes, (std::vector<MessageBoxSeen>{
                         {"A value is required in this field", "Error", fw::MB_OK | fw::MB_ICONERROR}}));
    // The field cleared the pending error when it got the focus; a new failure is reported again.
    EXPECT_FALSE(controller->ErrorPending());
    fields[1]->error = 0;
    EXPECT_EQ(controller->ValidateTheseEntryFields(list), fields[2]);
    fw::ProcessMessages();
    EXPECT_EQ(fields[2]->reported, (std::vector<uint16_t>{257}));
    EXPECT_EQ(fw::GetFocus(), fields[2]->Handle());

    // All valid: null, nothing posted.
    fields[2]->error = 0;
    boxes.clear();
    EXPECT_EQ(controller->ValidateTheseEntryFields(list), nullptr);
    EXPECT_EQ(controller->ValidateTheseEntryFields({}), nullptr);
    fw::ProcessMessages();
    EXPECT_TRUE(boxes.empty());
}

struct WalkCase {
    const char* name;
    bool reportError;
    bool changeFocus;
    int lastFieldValidations; // the third field is valid and comes after the invalid ones
    size_t reports;
    bool focusMoved;
};
void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

class ControllerWalkTest : public ControllerTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ControllerWalkTest, ValidateEntryFieldsExFollowsItsTwoFlags) {
    const WalkCase& c = GetParam();
    ShowWithFocusOnFirst();
    fields[0]->error = 256;
    fields[1]->error = 262;

    EXPECT_EQ(controller->ValidateEntryFieldsEx(c.reportError, c.changeFocus), fields[0]);
    EXPECT_EQ(fields[1]->validations, c.lastFieldValidations);
    EXPECT_EQ(fields[2]->validations, c.lastFieldValidations);
    EXPECT_EQ(controller->ErrorPending(), c.changeFocus);
    // The last field takes the focus without the first one being judged again on its way out.
    controller->OnIsSpecialControl = [&](fw::Object*, fw::WinControl* control, bool& special) {
        special = control == fields[2];
    };
    fields[2]->SetFocus();
    fw::ProcessMessages();
    EXPECT_EQ(fields[0]->reported.size(), c.reports);
    EXPECT_TRUE(fields[1]->reported.empty());
    EXPECT_EQ(boxes.size(), c.reports);
    // The focus move is posted, so it comes after the focus was given to the last field here.
    EXPECT_EQ(fw::GetFocus(), (c.focusMoved ? fields[0] : fields[2])->Handle());
}

INSTANTIATE_TEST_SUITE_P(Flags, ControllerWalkTest,
                         ::testing::Values(WalkCase{"ReportAndFocus", true, true, 0, 1, true},
                                           WalkCase{"ReportOnly", true, false, 0, 1, false},
                                           WalkCase{"FocusOnly", false, true, 0, 0, true},
                                           WalkCase{"Neither", false, false, 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControllerTest, TheFormWalksVisitTheFormsEntryFieldsOnly) {
    ShowWithFocusOnFirst();
    fields[2]->error = 259;
    EXPECT_EQ(controller->ValidateEntryFields(), fields[2]);
    EXPECT_EQ(fields[0]->validations, 1);
    EXPECT_EQ(fields[1]->validations, 1);
    fw::ProcessMessages();
    EXPECT_EQ(fields[2]->reported, (std::vector<uint16_t>{259}));
    EXPECT_EQ(fw::GetFocus(), fields[2]->Handle());

    controller->MarkAsUninitialized(true);
    for (CodedField* field : fields) {
        EXPECT_TRUE(field->Uninitialized());
    }
    controller->MarkAsUninitialized(false);
    for (CodedField* field : fields) {
        EXPECT_FALSE(field->Uninitialized());
    }

    // A field owned by another component of the form is not the form's: not visited.
    fw::Component holder(nullptr);
    auto* stray = fw::Create<CodedField>(&holder);
    stray->SetController(controller);
    stray->error = 260;
    fields[2]->error = 0;
    EXPECT_EQ(controller->ValidateEntryFields(), nullptr);
    controller->MarkAsUninitialized(true);
    EXPECT_EQ(stray->validations, 0);
    EXPECT_FALSE(stray->Uninitialized());
}

TEST(ControllerOwnerTest, AControllerNotOwnedByAFormWalksNothing) {
    fw::Component owner(nullptr);
    auto* controller = fw::Create<TZivController>(&owner);
    auto* field = fw::Create<CodedField>(&owner);
    field->error = 256;
    EXPECT_EQ(controller->ValidateEntryFields(), nullptr);
    EXPECT_EQ(controller->ValidateEntryFieldsEx(false, false), nullptr);
    controller->MarkAsUninitialized(true);
    EXPECT_EQ(field->validations, 0);
    EXPECT_FALSE(field->Uninitialized());
    EXPECT_FALSE(controller->ErrorPending());

    TZivController unowned(nullptr);
    EXPECT_EQ(unowned.ValidateEntryFields(), nullptr);
}

TEST(ResolveControllerTest, MakesAWholeControllerOnceAndFreesItWhenTheNameIsTaken) {
    fw::Form form(nullptr);
    TZivController* controller = nullptr;
    ResolveController(&form, controller);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->Name(), "ZivController1");
    EXPECT_EQ(controller->Owner(), &form);
    EXPECT_EQ(controller->TimerPool().Owner(), controller);
    EXPECT_EQ(controller->EntryCommands().GetCount(), 3);
    TZivController* again = nullptr;
    ResolveController(&form, again);
    EXPECT_EQ(again, controller);
    EXPECT_EQ(form.ComponentCount(), 1);

    // Names are compared without regard to case: a component called "ZIVCONTROLLER1" takes the name.
    fw::Form taken(nullptr);
    fw::Create<fw::Component>(&taken)->SetName("ZIVCONTROLLER1");
    TZivController* refused = nullptr;
    try {
        ResolveController(&taken, refused);
        FAIL() << "no error";
    } catch (const fw::EComponentError& error) {
        EXPECT_EQ(std::string(error.what()), "A component named ZivController1 already exists");
    }
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(taken.ComponentCount(), 1);
    EXPECT_EQ(FindController(&taken), nullptr);
}

struct TriggerSeen {
    fw::Object* sender;
    int32_t handle;
    uint32_t interval;
    int32_t elapsed;
    friend bool operator==(const TriggerSeen&, const TriggerSeen&) = default;
};

struct TriggerLog {
    std::vector<std::string> order;
    std::vector<TriggerSeen> seen;
    void Own(fw::Object*, int32_t handle, uint32_t, int32_t) { order.push_back("own " + std::to_string(handle)); }
    void Any(fw::Object* sender, int32_t handle, uint32_t interval, int32_t elapsed) {
        order.push_back("controller " + std::to_string(handle));
        seen.push_back({sender, handle, interval, elapsed});
    }
};

TEST(ControllerTimerTest, EveryTriggerOfThePoolReachesOnTimerTrigger) {
    platform::FakeClock clock(5000);
    platform::ScopedClock installed(clock);
    TZivController controller(nullptr);
    TZivTimerPool& pool = controller.TimerPool();
    TriggerLog log;
    const int32_t quiet = pool.Add(TTriggerEvent(), 100);
    const int32_t own = pool.Add(TTriggerEvent::Of<&TriggerLog::Own>(&log), 200);

    // Without OnTimerTrigger the triggers fire for themselves only.
    clock.Advance(200);
    pool.DoTriggerNotification();
    EXPECT_EQ(log.order, (std::vector<std::string>{"own 1"}));

    log.order.clear();
    controller.OnTimerTrigger = TTriggerEvent::Of<&TriggerLog::Any>(&log);
    clock.Advance(200);
    pool.DoTriggerNotification();
    EXPECT_EQ(log.order, (std::vector<std::string>{"controller 0", "own 1", "controller 1"}));
    EXPECT_EQ(log.seen, (std::vector<TriggerSeen>{{&pool, quiet, 100, 400}, {&pool, own, 200, 400}}));
}

} // namespace
} // namespace kx::widgets
