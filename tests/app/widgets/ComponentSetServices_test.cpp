// What the program and its lists use of the component set and no other test shows: the "..." rule of
// GetDisplayString measured on fixed metrics, the numbered string 30337, the command codes by number and the
// user-command handler's shape, a collection's SetItem copying into the item it has, its change notice and the
// item's guarded against re-entry, an item's default display text and the editor caption callback, and a
// picture field that gives the value as typed, before any rounding to its decimal places.
#include "app/widgets/base/ZivCollection.h"
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivDrawing.h"
#include "app/widgets/base/ZivStrings.h"
#include "app/widgets/base/Zivcmd.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/RecordingCanvas.h"
#include "framework/Windows.h"
#include "framework/qt/Peer.h"

#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <vector>

namespace kx::widgets {
namespace {

TEST(ComponentSetServicesTest, GetDisplayStringCutsToTheWidthKeepingTheMinimum) {
    // Fixed metrics: every character 7 pixels wide, so "..." is 21.
    struct Case {
        const char* name;
        const char* text;
        int minChars;
        int width;
        const char* shown;
    };
    const Case cases[] = {
        {"fits exactly", "abcdef", 2, 42, "abcdef"},
        {"cut until it fits beside the dots", "abcdefghij", 2, 50, "abcd..."},
        {"the minimum kept, then dots taken off until it fits", "abcdefghij", 6, 50, "abcdef."},
        {"no more than three characters taken after the dots", "abcdefghij", 8, 30, "abcdefgh"},
        {"no minimum: only what of the dots fits", "abcdefghij", 0, 10, "."},
        {"a negative minimum counts as none", "abcdefghij", -3, 28, "a..."},
        {"empty text", "", 3, 0, ""},
    };
    fw::RecordingCanvas canvas;
    ASSERT_EQ(canvas.TextWidth("..."), 21);
    for (const Case& c : cases) {
        EXPECT_EQ(GetDisplayString(canvas, c.text, c.minChars, c.width), c.shown) << c.name;
    }
}

TEST(ComponentSetServicesTest, NumberedStringForComponentsOnlyUsableOnForms) {
    EXPECT_EQ(GetZivStr(30337), "This component can only be used on forms");
}

TEST(ComponentSetServicesTest, CommandCodesFollowTheAlphabeticalOrderOfTheirNames) {
    struct Case {
        const char* name;
        uint16_t code;
        uint16_t expected;
    };
    const Case cases[] = {
        {"ccNone", ccNone, 0},
        {"ccBack", ccBack, 1},
        {"ccDown", ccDown, 15},
        {"ccEnd", ccEnd, 16},
        {"ccExtendDown", ccExtendDown, 17},
        {"ccExtendUp", ccExtendUp, 24},
        {"ccHome", ccHome, 42},
        {"ccLeft", ccLeft, 46},
        {"ccNextPage", ccNextPage, 48},
        {"ccPrevPage", ccPrevPage, 52},
        {"ccRight", ccRight, 55},
        {"ccUp", ccUp, 73},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, c.expected) << c.name;
    }
    // The named commands and the internal ones stay below 256, where user commands begin.
    EXPECT_LT(ccPending, 256);
    // A user-command handler takes the sender and the 16-bit code.
    static_assert(std::is_invocable_v<TUserCommandEvent, fw::Object*, uint16_t>);
    uint16_t heard = 0;
    TUserCommandEvent handler = [&](fw::Object*, uint16_t command) { heard = command; };
    handler(nullptr, 300);
    EXPECT_EQ(heard, 300);
}

// An item with a value that Assign copies.
class ValueItem : public TZivCollectible {
public:
    using TZivCollectible::TZivCollectible;
    int value = 0;
    int changedCalls = 0;
    std::string ClassName() const override { return "TValueItem"; }
    void Assign(const fw::Persistent& source) override {
        if (const auto* other = dynamic_cast<const ValueItem*>(&source)) {
            value = other->value;
            Changed();
            return;
        }
        TZivCollectible::Assign(source);
    }
    void Changed() override {
        ++changedCalls;
        TZivCollectible::Changed();
    }
};

class ValueHolder : public TZivComponent {
public:
    explicit ValueHolder(fw::Component* owner) : TZivComponent(owner), items(this, ItemClassOf<ValueItem>()) {}
    TZivCollection items;
};

TEST(ComponentSetServicesTest, CollectionSetItemChangeNoticesAndTexts) {
    fw::Form form{nullptr};
    auto* holder = fw::Create<ValueHolder>(&form);
    int changes = 0;
    holder->items.OnChanged = [&](fw::Object* sender) {
        EXPECT_EQ(sender, &holder->items);
        ++changes;
        // A change reported from the handler is not reported again.
        holder->items.Changed();
    };
    auto* first = dynamic_cast<ValueItem*>(holder->items.Add());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Owner(), holder);
    EXPECT_EQ(holder->items.GetCount(), 1);

    // SetItem copies into the item the collection holds; the item stays the same one.
    auto* source = dynamic_cast<ValueItem*>(holder->items.Add());
    ASSERT_NE(source, nullptr);
    source->value = 42;
    changes = 0;
    holder->items.SetItem(0, *source);
    EXPECT_EQ(holder->items.GetItem(0), first);
    EXPECT_EQ(holder->items.GetItem(1), source);
    EXPECT_EQ(first->value, 42);
    EXPECT_EQ(changes, 1);

    // The item's Changed reaches the collection once, also when the handler calls it again.
    holder->items.OnChanged = [&](fw::Object*) {
        ++changes;
        first->Changed();
    };
    changes = 0;
    first->changedCalls = 0;
    first->Changed();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(first->changedCalls, 2);

    // An item lists as its class name unless it says otherwise; the owner may set the editor's caption.
    EXPECT_EQ(first->GetDisplayText(), "TValueItem");
    holder->items.OnGetEditorCaption = [](std::string& caption) { caption = "Readings Fields Editor"; };
    EXPECT_EQ(holder->items.GetEditorCaption(), "Readings Fields Editor");
}

// A picture field for numbers with one decimal place, as the database editor has them.
TEST(ComponentSetServicesTest, PictureFieldGivesTheValueAsTypedBeforeRounding) {
    fw::Form form{nullptr};
    form.SetBounds(0, 0, 300, 200);
    auto* controller = fw::Create<TZivController>(&form);
    (void)controller;
    auto* field = fw::Create<TZivPictureField>(&form);
    field->SetParent(&form);
    field->SetBounds(10, 10, 120, 25);
    field->SetDataType(TPictureDataType::pftDouble);
    field->SetPictureMask("######");
    field->SetMaxLength(6);
    field->SetDecimalPlaces(1);
    auto* other = fw::Create<TZivPictureField>(&form);
    other->SetParent(&form);
    other->SetBounds(10, 50, 120, 25);
    form.Show();
    fw::ProcessMessages();
    field->SetFocus();
    fw::ProcessMessages();
    ASSERT_EQ(fw::GetFocus(), field->Handle());
    QTest::keyClicks(fw::qt::PeerOf(field->Handle()), "12.34");
    fw::ProcessMessages();
    EXPECT_DOUBLE_EQ(field->GetAsFloat(), 12.34);
    EXPECT_EQ(field->LastError(), 0);
    // The program reads it as the field is left, and it stays as typed afterwards.
    double onExit = -1;
    field->OnExit = [&](fw::Object*) { onExit = field->GetAsFloat(); };
    QTest::keyClick(fw::qt::PeerOf(field->Handle()), Qt::Key_Tab);
    fw::ProcessMessages();
    EXPECT_EQ(fw::GetFocus(), other->Handle());
    EXPECT_DOUBLE_EQ(onExit, 12.34);
    EXPECT_DOUBLE_EQ(field->GetAsFloat(), 12.34);
}

} // namespace
} // namespace kx::widgets
