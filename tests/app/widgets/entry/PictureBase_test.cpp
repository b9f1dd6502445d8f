// The picture base on a real form, offscreen: a change of mask keeps the value and drops the mask's flags;
// the caret keeps to the editable positions; emptiness looks at the editable positions only; a modified
// number is tidied before it is checked and when the field is left, where the semi-literals come back; the
// window's creation marks float fields and lets the mask's point fix their places; literals remove the
// options that would move them.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/entry/Zivpb.h"
#include "framework/Application.h"
#include "framework/Form.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// A picture-class field with nothing of its own to edit or check.
class MaskField : public TZivPictureBase {
public:
    explicit MaskField(fw::Component* owner) : TZivPictureBase(owner) { SetFieldClass(TZivFieldClass::fcPicture); }

    using TZivPictureBase::efCanClose;
    using TZivPictureBase::efCaretToEnd;
    using TZivPictureBase::efCaretToStart;
    using TZivPictureBase::efChangeMask;
    using TZivPictureBase::efEditBegin;
    using TZivPictureBase::efEditEnd;
    using TZivPictureBase::efFieldIsEmpty;
    using TZivPictureBase::efSetCaretPos;
    using TZivPictureBase::FocusSelEnd;
    using TZivPictureBase::pbRemoveSemiLits;
    using TZivPictureBase::SetEditString;
    using TZivPictureBase::SetFieldClass;

protected:
    void efEdit(fw::Message&, uint16_t) override {}
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override { return 0; }
};

class PictureBaseTest : public ::testing::Test {
protected:
    PictureBaseTest() {
        form.SetBounds(0, 0, 300, 200);
        controller = fw::Create<TZivController>(&form);
        for (int i = 0; i < 2; ++i) {
            auto* each = fw::Create<MaskField>(&form);
            each->SetParent(&form);
            each->SetBounds(10, 10 + 40 * i, 130, 25);
            fields.push_back(each);
        }
        field = fields[0];
        field->HandleNeeded();
    }

    // The field as long as Mask, under it.
    MaskField& Masked(const std::string& mask) {
        field->SetMaxLength(static_cast<uint16_t>(mask.size()));
        field->efChangeMask(mask);
        EXPECT_EQ(field->MaxLength(), mask.size());
        return *field;
    }

    void FocusFirst() {
        form.Show();
        fw::ProcessMessages();
        fields[0]->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), fields[0]->Handle());
    }

    void FocusSecond() {
        fields[1]->SetFocus();
        fw::ProcessMessages();
        ASSERT_EQ(fw::GetFocus(), fields[1]->Handle());
    }

    fw::Form form{nullptr};
    TZivController* controller;
    std::vector<MaskField*> fields;
    MaskField* field;
};

TEST_F(PictureBaseTest, ChangeOfMaskKeepsTheValueAndDropsTheFlags) {
    MaskField& f = Masked("#######.##");
    f.MergeWithPicture("-3");
    EXPECT_EQ(f.GetEditString(), "     -3.00");
    f.efChangeMask("$##,###.##p");
    EXPECT_EQ(f.PictureMask(), "$##,###.##");
    EXPECT_EQ(f.MaxLength(), 10);
    EXPECT_EQ(f.GetEditString(), "    -$3.00");
    EXPECT_EQ(f.GetStrippedEditString(), "    -3.00");

    // A longer field keeps its length, the mask's last character repeated; an empty mask changes nothing.
    f.efChangeMask("###.#");
    EXPECT_EQ(f.MaxLength(), 10);
    EXPECT_EQ(f.GetEditString(), " -3.000000");
    f.efChangeMask("");
    EXPECT_EQ(f.PictureMask(), "###.#");

    // A numeric-class field takes the mask's length and keeps its flags.
    f.SetFieldClass(TZivFieldClass::fcNumeric);
    f.efChangeMask("####p");
    EXPECT_EQ(f.PictureMask(), "####p");
    EXPECT_EQ(f.MaxLength(), 5);
}

TEST_F(PictureBaseTest, CaretKeepsToEditablePositions) {
    MaskField& f = Masked("(999) 999-9999");
    f.MergeWithPicture("123");
    EXPECT_EQ(f.GetEditString(), "(123)    -    ");
    EXPECT_EQ(f.efEditBegin(), 1);
    EXPECT_EQ(f.efEditEnd(), 13);
    f.efCaretToStart();
    EXPECT_EQ(f.CaretPos(), 1);
    // At the end of the digits, then over the literals that follow.
    f.efCaretToEnd();
    EXPECT_EQ(f.CaretPos(), 6);
    f.MergeWithPicture("12");
    f.efCaretToEnd();
    EXPECT_EQ(f.CaretPos(), 3);

    // Without the focus the caret stays.
    f.efSetCaretPos(9);
    EXPECT_EQ(f.CaretPos(), 3);
    FocusFirst();
    struct Case {
        int asked;
        int placed;
    };
    for (const Case c : {Case{0, 1}, Case{5, 3}, Case{9, 8}, Case{13, 13}, Case{20, 14}, Case{7, 7}}) {
        f.efSetCaretPos(c.asked);
        EXPECT_EQ(f.CaretPos(), c.placed) << c.asked;
    }
}

TEST_F(PictureBaseTest, EmptyWhenTheEditablePositionsAreBlank) {
    MaskField& f = Masked("(999) 999-9999");
    f.SetEditString("(   )    -    ");
    EXPECT_TRUE(f.efFieldIsEmpty());
    EXPECT_TRUE(f.FieldIsEmpty());
    f.SetEditString("(   )  5 -    ");
    EXPECT_FALSE(f.efFieldIsEmpty());
}

TEST_F(PictureBaseTest, ValidationTidiesAModifiedNumber) {
    MaskField& f = Masked("#######.##");
    f.SetEditString("1 2    . 5");
    EXPECT_EQ(f.ValidateContents(false), 0);
    EXPECT_EQ(f.GetEditString(), "1 2    . 5");
    f.SetModified(true);
    EXPECT_EQ(f.ValidateContents(false), 0);
    EXPECT_EQ(f.GetEditString(), "     12.50");

    // efCanClose tidies only while the field has the focus.
    f.SetEditString("3      .  ");
    EXPECT_TRUE(f.efCanClose(true));
    EXPECT_EQ(f.GetEditString(), "3      .  ");
    FocusFirst();
    f.SetModified(true);
    f.SetEditString("3      .  ");
    EXPECT_TRUE(f.efCanClose(true));
    EXPECT_EQ(f.GetEditString(), "      3.00");
}

TEST_F(PictureBaseTest, LeavingTidiesTheNumberAndPutsTheSemiLiteralsBack) {
    MaskField& f = Masked("$##,###.##");
    FocusFirst();
    f.MergeWithPicture("-1234.5");
    EXPECT_EQ(f.GetEditString(), "-$1,234.50");
    f.pbRemoveSemiLits();
    EXPECT_EQ(f.GetEditString(), "  -1234.50");
    EXPECT_TRUE(f.HasSef(sefFixSemiLits));

    // The user's edit leaves blanks among the digits.
    f.SetEditString("  -1 24.5 ");
    f.SetModified(true);
    FocusSecond();
    EXPECT_EQ(f.GetEditString(), "  -$124.50");
    EXPECT_FALSE(f.HasSef(sefFixSemiLits));
    EXPECT_EQ(f.GetStrippedEditString(), "  -124.50");
}

TEST_F(PictureBaseTest, FocusRemembersTheSelectionEnd) {
    MaskField& f = Masked("XXXXXXXX");
    f.MergeWithPicture("abcdef");
    f.SetSelection(2, 5);
    // Without the controller's auto-selection the focus keeps the selection as it was.
    controller->SetEntryOptions(controller->EntryOptions() & ~EfoBit(efoAutoSelect));
    FocusFirst();
    EXPECT_EQ(f.FocusSelEnd(), 5);
}

TEST_F(PictureBaseTest, WindowCreationMarksFloatFieldsAndFixesTheirPlaces) {
    field->SetDataType(TPictureDataType::pftDouble);
    MaskField& f = Masked("#######.##");
    f.SetDecimalPlaces(3);
    EXPECT_EQ(f.DecimalPlaces(), 0);
    EXPECT_TRUE(f.HasSef(sefRealVar));

    // Without a point in the mask the places stay the field's.
    f.efChangeMask("##########");
    f.SetDecimalPlaces(3);
    EXPECT_EQ(f.DecimalPlaces(), 3);
    EXPECT_TRUE(f.HasSef(sefNoLiterals));

    // A text field is no float.
    fields[1]->HandleNeeded();
    EXPECT_FALSE(fields[1]->HasSef(sefRealVar));
}

TEST_F(PictureBaseTest, LiteralsRemoveTheOptionsThatWouldMoveThem) {
    const TZivEntryFieldOptions moving = EfOption(efoRightJustify) | EfOption(efoTrimBlanks);
    MaskField& f = Masked("XXXXX");
    f.SetOptions(f.Options() | moving);
    EXPECT_EQ(f.Options() & moving, moving);
    f.efChangeMask("(999)");
    f.SetOptions(f.Options() | moving);
    EXPECT_EQ(f.Options() & moving, 0u);
}

// A length read while loading is taken as it is, beyond the 255 positions a mask has flags for: the check of
// the options looks at those positions only, so an all-picture mask keeps right justification and a mask
// with literals loses it.
TEST_F(PictureBaseTest, LengthLoadedBeyondTheLimitIsCheckedWithinTheFlags) {
    const TZivEntryFieldOptions moving = EfOption(efoRightJustify) | EfOption(efoTrimBlanks);
    struct Case {
        const char* mask;
        TZivEntryFieldOptions kept;
        const char* merged;
    };
    for (const Case c : {Case{"XXXXX", moving, "   ab"}, Case{"(999)", 0, "(12 )"}}) {
        SCOPED_TRACE(c.mask);
        form.BeginLoading();
        auto* loaded = fw::Create<MaskField>(&form);
        loaded->SetParent(&form);
        loaded->SetMaxLength(1000);
        loaded->efChangeMask(c.mask);
        form.EndLoading();
        ASSERT_EQ(loaded->MaxLength(), 1000);
        loaded->SetOptions(loaded->Options() | moving);
        EXPECT_EQ(loaded->Options() & moving, c.kept);
        loaded->MergeWithPicture(c.kept != 0 ? "ab" : "12");
        const std::string edit = loaded->GetEditString();
        ASSERT_EQ(edit.size(), 255u);
        EXPECT_EQ(c.kept != 0 ? edit.substr(250) : edit.substr(0, 5), c.merged);
    }
}

} // namespace
} // namespace kx::widgets
