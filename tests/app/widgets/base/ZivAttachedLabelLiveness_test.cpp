// Whether an address that arrives in a message is a live attached label: only a label counts, only while
// it lives, and with its serial not another label made later at the same address. The label sends its
// serial along when its control adopts it.
#include "app/widgets/base/ZivCustomControl.h"
#include "app/widgets/base/ZivMessages.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace kx::widgets {
namespace {

TEST(AttachedLabelLivenessTest, OnlyALiveLabelCountsAndItsSerialTellsItFromALaterOneAtTheSameAddress) {
    alignas(TZivAttachedLabel) unsigned char storage[sizeof(TZivAttachedLabel)];
    const void* address = storage;
    auto* first = new (storage) TZivAttachedLabel(nullptr);
    ASSERT_EQ(static_cast<const void*>(first), address);
    const uint64_t firstSerial = first->ObjectSerial();
    EXPECT_TRUE(TZivAttachedLabel::IsLive(address));
    EXPECT_TRUE(TZivAttachedLabel::IsLive(address, firstSerial));
    first->~TZivAttachedLabel();
    EXPECT_FALSE(TZivAttachedLabel::IsLive(address));
    EXPECT_FALSE(TZivAttachedLabel::IsLive(address, firstSerial));

    // Another kind of object at that address is no label.
    auto* component = new (storage) fw::Component(nullptr);
    EXPECT_FALSE(TZivAttachedLabel::IsLive(address));
    EXPECT_FALSE(TZivAttachedLabel::IsLive(address, component->ObjectSerial()));
    component->~Component();

    // A later label at that address is live, but is not the first one.
    auto* second = new (storage) TZivAttachedLabel(nullptr);
    EXPECT_TRUE(TZivAttachedLabel::IsLive(address));
    EXPECT_FALSE(TZivAttachedLabel::IsLive(address, firstSerial));
    EXPECT_TRUE(TZivAttachedLabel::IsLive(address, second->ObjectSerial()));
    second->~TZivAttachedLabel();

    EXPECT_FALSE(TZivAttachedLabel::IsLive(nullptr));
}

// A control that notes what each adoption message carried.
class Edit : public TZivCustomControl {
public:
    explicit Edit(fw::Component* owner) : TZivCustomControl(owner) {}
    void WndProc(fw::Message& message) override {
        if (message.Msg == OM_ASSIGNLABEL) {
            adoptions.push_back(message.WParam);
        }
        TZivCustomControl::WndProc(message);
    }
    std::vector<uintptr_t> adoptions;
};

TEST(AttachedLabelLivenessTest, TheLabelSendsItsSerialWithItselfWhenItsControlAdoptsIt) {
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    auto* edit = fw::Create<Edit>(&form);
    edit->SetName("Edit1");
    edit->SetParent(&form);
    edit->SetBounds(20, 40, 100, 24);
    edit->LabelInfo().SetVisible(true);
    TZivAttachedLabel* label = edit->AttachedLabel();
    ASSERT_NE(label, nullptr);

    // Moved before and after the control has a window (and placed again by the control meanwhile).
    edit->adoptions.clear();
    label->SetBounds(25, 10, label->Width(), label->Height());
    form.Show();
    fw::ProcessMessages();
    label->SetBounds(30, 12, label->Width(), label->Height());
    fw::ProcessMessages();
    ASSERT_GE(edit->adoptions.size(), 2u);
    for (const uintptr_t serial : edit->adoptions) {
        EXPECT_EQ(serial, label->ObjectSerial());
    }
    EXPECT_EQ(edit->LabelInfo().ALabel(), label);
    EXPECT_EQ(edit->LabelInfo().OffsetX(), 10);
}

// An adoption notice whose serial is not the label's own (the label it meant was freed and this one took its
// address) is dropped; the label's own serial is taken.
TEST(AttachedLabelLivenessTest, AnAdoptionWithAnotherSerialIsDropped) {
    fw::Form form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    auto* edit = fw::Create<Edit>(&form);
    edit->SetParent(&form);
    edit->SetBounds(20, 40, 100, 24);
    form.Show();
    auto* label = fw::Create<TZivAttachedLabel>(&form);
    label->SetParent(&form);
    fw::PostMessage(edit->Handle(), OM_ASSIGNLABEL, label->ObjectSerial() + 1, reinterpret_cast<intptr_t>(label));
    fw::ProcessMessages();
    EXPECT_EQ(edit->LabelInfo().ALabel(), nullptr);
    fw::PostMessage(edit->Handle(), OM_ASSIGNLABEL, label->ObjectSerial(), reinterpret_cast<intptr_t>(label));
    fw::ProcessMessages();
    EXPECT_EQ(edit->LabelInfo().ALabel(), label);
}

} // namespace
} // namespace kx::widgets
