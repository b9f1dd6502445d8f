// Attached labels on real forms offscreen: made, named and placed above their control, following it
// through the posted notices, recording their own moves, re-linked, detached when deleted but not when
// the form goes, and freed in either order with notices still queued.
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Exception.h"
#include "framework/Form.h"
#include "framework/Input.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>

namespace kx::widgets {
namespace {

QWidget* widgetOf(fw::WinControl& control) {
    return fw::qt::PeerOf(control.Handle());
}

class Edit : public TZivCustomControl {
public:
    explicit Edit(fw::Component* owner) : TZivCustomControl(owner) { SetTabStop(true); }
    ~Edit() override {
        if (seenAtDestruction) {
            *seenAtDestruction = LabelInfo().Visible();
        }
    }
    // Where the destructor writes whether a label was still attached.
    bool* seenAtDestruction = nullptr;
};

class ZivAttachedLabelTest : public ::testing::Test {
protected:
    ZivAttachedLabelTest() {
        fw::ResetKeyStates();
        form = new fw::Form(nullptr);
        form->SetBounds(0, 0, 300, 200);
        edit = fw::Create<Edit>(form);
        edit->SetName("Edit1");
        edit->SetParent(form);
        edit->SetBounds(40, 60, 100, 24);
        other = fw::Create<Edit>(form);
        other->SetName("Other");
        other->SetParent(form);
        other->SetBounds(40, 120, 100, 24);
    }
    ~ZivAttachedLabelTest() override { delete form; }

    TZivAttachedLabel* Attach() {
        edit->LabelInfo().SetVisible(true);
        return edit->LabelInfo().ALabel();
    }

    void Show() {
        form->Show();
        fw::ProcessMessages();
    }

    // The label stands at the stored offsets from the control.
    void ExpectPlaced(const TZivAttachedLabel& label) {
        EXPECT_EQ(label.Left(), edit->Left() + edit->LabelInfo().OffsetX());
        EXPECT_EQ(label.Top() + label.Height(), edit->Top() + edit->LabelInfo().OffsetY());
    }

    fw::Form* form;
    Edit* edit;
    Edit* other;
};

TEST_F(ZivAttachedLabelTest, AttachingMakesANamedLabelDirectlyAboveTheControl) {
    // A component already bears the first name.
    auto* taken = fw::Create<TZivComponent>(form);
    taken->SetName("Edit1Label1");

    TZivAttachedLabel* label = Attach();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(edit->AttachedLabel(), label);
    EXPECT_EQ(label->Name(), "Edit1Label2");
    EXPECT_EQ(label->Caption(), "Edit1Label2");
    EXPECT_EQ(label->Owner(), form);
    EXPECT_EQ(label->Parent(), form);
    EXPECT_EQ(label->Control(), edit);
    EXPECT_EQ(label->FocusControl(), edit);
    EXPECT_TRUE(label->AutoSize());
    EXPECT_TRUE(label->ParentFont());
    EXPECT_FALSE(label->Transparent());
    EXPECT_EQ(edit->LabelInfo().OffsetX(), 0);
    EXPECT_EQ(edit->LabelInfo().OffsetY(), 0);
    EXPECT_EQ(label->Left(), 40);
    EXPECT_EQ(label->Top() + label->Height(), 60);
    EXPECT_GT(label->Width(), 0);
    // Brought to the front of its parent's controls.
    EXPECT_EQ(form->Controls(form->ControlCount() - 1), label);
}

TEST_F(ZivAttachedLabelTest, TheLabelFollowsTheControlAndItsOwnMovesBecomeTheOffsets) {
    TZivAttachedLabel* label = Attach();
    Show();
    edit->SetBounds(50, 65, 100, 24);
    // Posted: the label moves once the notice arrives.
    EXPECT_EQ(label->Left(), 40);
    fw::ProcessMessages();
    EXPECT_EQ(label->Left(), 50);
    EXPECT_EQ(label->Top() + label->Height(), 65);

    // Moved by itself: the control records the new offsets.
    label->SetBounds(label->Left() + 7, label->Top() - 3, label->Width(), label->Height());
    fw::ProcessMessages();
    EXPECT_EQ(edit->LabelInfo().OffsetX(), 7);
    EXPECT_EQ(edit->LabelInfo().OffsetY(), -3);
    edit->SetBounds(60, 80, 100, 24);
    fw::ProcessMessages();
    ExpectPlaced(*label);
    EXPECT_EQ(label->Left(), 67);

    // New offsets move the label at once.
    edit->LabelInfo().SetOffsets(0, 0);
    ExpectPlaced(*label);
    edit->LabelInfo().SetOffsetX(12);
    EXPECT_EQ(label->Left(), 72);

    // Before the control has a window the label follows without a notice.
    fw::Form hidden(nullptr);
    auto* field = fw::Create<Edit>(&hidden);
    field->SetName("Field");
    field->SetParent(&hidden);
    field->LabelInfo().SetVisible(true);
    field->SetBounds(30, 40, 80, 20);
    EXPECT_FALSE(field->HandleAllocated());
    EXPECT_EQ(field->AttachedLabel()->Left(), 30);
    EXPECT_EQ(field->AttachedLabel()->Top() + field->AttachedLabel()->Height(), 40);
}

TEST_F(ZivAttachedLabelTest, ALabelOfTheFormIsAdoptedByItsControl) {
    // A label made on its own (as a form's reader would) links itself to its control when placed.
    auto* label = fw::Create<TZivAttachedLabel>(form, edit);
    label->SetParent(form);
    label->SetCaption("Name");
    Show();
    label->SetBounds(40, 30, label->Width(), label->Height());
    fw::ProcessMessages();
    EXPECT_EQ(edit->LabelInfo().ALabel(), label);
    EXPECT_TRUE(edit->LabelInfo().Visible());
    EXPECT_EQ(edit->LabelInfo().OffsetX(), 0);
    EXPECT_EQ(edit->LabelInfo().OffsetY(), 30 + label->Height() - 60);

    // Adoption through the message itself.
    TZivAttachedLabel* second = fw::Create<TZivAttachedLabel>(form);
    fw::SendMessage(other->Handle(), OM_ASSIGNLABEL, 0, reinterpret_cast<intptr_t>(second));
    EXPECT_EQ(other->LabelInfo().ALabel(), second);
}

TEST(ZivAttachedLabelLoadingTest, ALoadedLabelIsReLinkedToItsControl) {
    // A form built as a reader builds it: the control says a label is attached, the label is one of the
    // form's own components; neither acts until loading ends.
    fw::Form form(nullptr);
    form.BeginLoading();
    auto* edit = fw::Create<Edit>(&form);
    edit->SetName("Edit1");
    edit->SetParent(&form);
    edit->SetBounds(40, 60, 100, 24);
    edit->LabelInfo().SetVisible(true);
    auto* label = fw::Create<TZivAttachedLabel>(&form, edit);
    label->SetName("Edit1Label1");
    label->SetParent(&form);
    label->SetBounds(44, 30, 50, 13);
    EXPECT_EQ(edit->LabelInfo().ALabel(), nullptr);
    EXPECT_EQ(form.ComponentCount(), 2);
    form.EndLoading();

    EXPECT_EQ(edit->LabelInfo().ALabel(), label);
    EXPECT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(edit->LabelInfo().OffsetX(), 4);
    EXPECT_EQ(edit->LabelInfo().OffsetY(), label->Top() + label->Height() - 60);
    edit->SetBounds(50, 70, 100, 24);
    EXPECT_EQ(label->Left(), 54);
}

TEST_F(ZivAttachedLabelTest, DeletingTheLabelDetachesItDestroyingTheFormDoesNot) {
    TZivAttachedLabel* label = Attach();
    delete label;
    EXPECT_FALSE(edit->LabelInfo().Visible());
    EXPECT_EQ(edit->LabelInfo().ALabel(), nullptr);
    try {
        edit->AttachedLabel();
        FAIL() << "no error";
    } catch (const fw::Exception& error) {
        EXPECT_EQ(error.Message(), "Label not attached");
    }

    // Turning it off frees the label.
    label = Attach();
    const std::string name = label->Name();
    edit->LabelInfo().SetVisible(false);
    EXPECT_EQ(form->FindComponent(name), nullptr);
    EXPECT_EQ(edit->LabelInfo().ALabel(), nullptr);

    Attach();
    bool attachedWhenFreed = false;
    edit->seenAtDestruction = &attachedWhenFreed;
    Show();
    delete form;
    form = nullptr;
    EXPECT_TRUE(attachedWhenFreed);
}

TEST_F(ZivAttachedLabelTest, TheLabelShowsAndHidesWithItsControl) {
    TZivAttachedLabel* label = Attach();
    edit->Hide();
    EXPECT_FALSE(label->Visible());
    edit->Show();
    EXPECT_TRUE(label->Visible());
}

TEST_F(ZivAttachedLabelTest, AltWithTheLabelsAcceleratorFocusesTheControl) {
    TZivAttachedLabel* label = Attach();
    label->SetCaption("&Edit");
    Show();
    other->SetFocus();
    fw::ProcessMessages();
    QTest::keyClick(widgetOf(*other), Qt::Key_E, Qt::AltModifier);
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), edit->Handle());
}

TEST_F(ZivAttachedLabelTest, LabelAndControlFreedInEitherOrderWithNoticesQueued) {
    Show();
    // The label goes while the control's re-placing notice waits.
    TZivAttachedLabel* label = Attach();
    edit->SetBounds(45, 60, 100, 24);
    delete label;
    fw::ProcessMessages();
    EXPECT_FALSE(edit->LabelInfo().Visible());

    // An adoption notice carrying a label that is freed before it arrives.
    label = Attach();
    auto* stray = fw::Create<TZivAttachedLabel>(form);
    fw::PostMessage(other->Handle(), OM_ASSIGNLABEL, 0, reinterpret_cast<intptr_t>(stray));
    fw::PostMessage(other->Handle(), OM_RECORDLABELPOSITION, 0, 0);
    delete stray;
    fw::ProcessMessages();
    EXPECT_EQ(other->LabelInfo().ALabel(), nullptr);
    EXPECT_FALSE(other->LabelInfo().Visible());

    // A label of its own, whose accelerator focuses another control, forgets its control when freed.
    auto* loose = fw::Create<TZivAttachedLabel>(form, edit);
    loose->SetParent(form);
    loose->SetFocusControl(other);
    loose->SetFocusControl(nullptr);

    // The control goes while its notices wait: it takes its label along.
    const std::string name = label->Name();
    edit->SetBounds(50, 60, 100, 24);
    fw::PostMessage(edit->Handle(), OM_RECORDLABELPOSITION, 0, 0);
    delete edit;
    edit = nullptr;
    fw::ProcessMessages();
    EXPECT_EQ(form->FindComponent(name), nullptr);
    EXPECT_EQ(loose->Control(), nullptr);
    loose->SetBounds(5, 5, loose->Width(), loose->Height());
    fw::ProcessMessages();

    // A control without a form cannot free its label: the label forgets the control.
    label = nullptr;
    other->LabelInfo().SetVisible(true);
    TZivAttachedLabel* kept = other->LabelInfo().ALabel();
    ASSERT_NE(kept, nullptr);
    other->SetBounds(40, 130, 100, 24);
    other->SetParent(nullptr);
    delete other;
    other = nullptr;
    fw::ProcessMessages();
    EXPECT_EQ(kept->Control(), nullptr);
    EXPECT_EQ(kept->FocusControl(), nullptr);
    kept->SetBounds(5, 5, kept->Width(), kept->Height());
    fw::ProcessMessages();
}

TEST(ZivLabelInfoTest, SettersStoreChangesAndRaiseTheirEvents) {
    TZivLabelInfo info;
    int changes = 0;
    std::vector<bool> attaches;
    info.OnChange = [&](fw::Object* sender) {
        EXPECT_EQ(sender, &info);
        ++changes;
    };
    info.OnAttach = [&](fw::Object* sender, bool value) {
        EXPECT_EQ(sender, &info);
        attaches.push_back(value);
    };
    info.SetOffsets(0, 0);
    EXPECT_EQ(changes, 0);
    info.SetOffsets(3, 4);
    EXPECT_EQ(changes, 1);
    info.SetOffsets(3, 5);
    EXPECT_EQ(changes, 2);
    info.SetOffsetX(3);
    info.SetOffsetY(5);
    EXPECT_EQ(changes, 2);
    info.SetOffsetX(-1);
    info.SetOffsetY(-2);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(info.OffsetX(), -1);
    EXPECT_EQ(info.OffsetY(), -2);
    EXPECT_FALSE(info.IsVisible());
    info.SetVisible(true);
    info.SetVisible(true);
    info.SetVisible(false);
    EXPECT_EQ(attaches, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace kx::widgets
