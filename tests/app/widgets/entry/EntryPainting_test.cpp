// How an entry field draws itself, on a real form offscreen, read back from grabs of its window at computed
// pixels: the drawn borders and where their wide pens land; the selected part in the highlight pair only; the
// disabled and the invalid colours; a control character shown as its letter in the control colour; a hidden
// zero; right-aligned text; the automatic height and what turns it off; the picture field's display string.
#include "app/widgets/base/ZivController.h"
#include "app/widgets/base/ZivIntlSup.h"
#include "app/widgets/entry/Zivef.h"
#include "app/widgets/entry/Zivpb.h"
#include "app/widgets/entry/Zivpf.h"
#include "framework/Application.h"
#include "framework/Bitmap.h"
#include "framework/Canvas.h"
#include "framework/Form.h"
#include "framework/SystemMetrics.h"
#include "framework/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kx::widgets {
namespace {

// Resolves a system colour such as clWindow to the RGB value it stands for at the moment. Grabbed
// pixels hold plain RGB, so a comparison with the unresolved constant could fail on a correctly
// painted field.
fw::Color Rgb(fw::Color color) {
    return static_cast<fw::Color>(fw::ColorToRGB(color));
}

// A plain field: its text is whatever the test puts in the edit string; its check answers the code set.
class PaintField : public TZivBaseEntryField {
public:
    // The using lines below make inherited members callable from the tests, which drive text,
    // caret and selection directly instead of through keystrokes.
    explicit PaintField(fw::Component* owner) : TZivBaseEntryField(owner) {}

    using TZivBaseEntryField::efGetSampleDisplayData;
    using TZivBaseEntryField::efPositionCaret;
    using TZivBaseEntryField::SetCaretPosValue;
    using TZivBaseEntryField::SetEditString;
    using TZivBaseEntryField::SetFieldClass;
    using TZivBaseEntryField::SetSef;
    using TZivBaseEntryField::SetSelectionValues;
    using TZivBaseEntryField::TopMargin;

    // Handed back by efValidateField: 0 means the content is good, and an error code such as
    // oeInvalidNumber makes the field invalid at the next ValidateSelf.
    uint16_t code = 0;

protected:
    void efEdit(fw::Message&, uint16_t) override {}
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override { return code; }
};

// A field under a picture mask with nothing of its own to edit or check.
class MaskField : public TZivPictureBase {
public:
    // Starts out as a picture field. A test that wants numeric behaviour calls SetFieldClass
    // again, before the handle and the mask are made.
    explicit MaskField(fw::Component* owner) : TZivPictureBase(owner) { SetFieldClass(TZivFieldClass::fcPicture); }

    using TZivPictureBase::efChangeMask;
    using TZivPictureBase::efGetSampleDisplayData;
    using TZivPictureBase::SetEditString;
    using TZivPictureBase::SetFieldClass;

protected:
    void efEdit(fw::Message&, uint16_t) override {}
    void efIncDecValue(bool, double) override {}
    uint16_t efValidateField() override { return 0; }
};

// A grab of a field's window, read in its own coordinates (its border, when it has one, included). Counts
// look only inside the client area, where the field paints.
class Shot {
public:
    // The border is taken as equally wide on every side: outer width 150 with client width 146
    // gives an edge of 2, used for rows and columns alike. With drawn borders the two widths agree
    // and the edge is 0.
    explicit Shot(fw::WinControl& control)
        : picture_(fw::GrabWindow(control.Handle())), edge_((control.Width() - control.ClientWidth()) / 2),
          width_(control.Width()), height_(control.Height()) {}
    // Must be checked before At or Count where the grab could have failed, since both dereference
    // the picture without looking.
    bool Valid() const { return picture_ != nullptr; }
    // Coordinates are those of the whole window, so (0, 0) is the corner of the border and not of
    // the client area.
    fw::Color At(int x, int y) const { return picture_->Pixel(x, y); }
    // How many pixels of the area [x0, x1) x [y0, y1), within the client area, show Color.
    int Count(fw::Color color, int x0, int y0, int x1, int y1) const {
        int count = 0;
        // Clamping lets callers pass the whole field, 0 to Width and 0 to Height. With an edge of
        // 2 and a height of 25, rows 2 to 22 are looked at. An area that is empty after clamping
        // counts 0, so a check for 0 proves something only if the area has pixels in it.
        for (int y = std::max(y0, edge_); y < std::min(y1, height_ - edge_); ++y) {
            for (int x = std::max(x0, edge_); x < std::min(x1, width_ - edge_); ++x) {
                count += At(x, y) == color ? 1 : 0;
            }
        }
        return count;
    }

private:
    std::unique_ptr<fw::Bitmap> picture_;
    int edge_;
    int width_;
    int height_;
};

// Measures a font without any window: the one-pixel bitmap is there only to supply a canvas for
// the text metrics.
int FontHeight(const fw::Font& font) {
    fw::Bitmap surface(1, 1);
    surface.GetCanvas().SetFont(font);
    return surface.GetCanvas().GetTextMetrics().Height;
}

class EntryPaintingTest : public ::testing::Test {
protected:
    // Puts two fields of 150 by 25 on a visible form, one at y 10 and one at y 50, after creating
    // the controller. The first is the one under test. The second holds the focus, so that the
    // first starts without caret or selection.
    EntryPaintingTest() {
        form.SetBounds(0, 0, 320, 240);
        controller = fw::Create<TZivController>(&form);
        for (int i = 0; i < 2; ++i) {
            // The form is passed as the owner, and the fixture keeps plain pointers that it never
            // deletes.
            auto* each = fw::Create<PaintField>(&form);
            each->SetParent(&form);
            each->SetBounds(10, 10 + 40 * i, 150, 25);
            fields.push_back(each);
        }
        field = fields[0];
        // Only the first field is given a data type here; some tests change it to a numeric one.
        field->SetDataType(TPictureDataType::pftString);
        form.Show();
        fw::ProcessMessages();
        // The form gives its first field the focus; the tests give it when they want it.
        fields[1]->SetFocus();
        fw::ProcessMessages();
    }

    // Sets the text and paints the field afresh.
    void ShowText(const std::string& text) {
        // The edit string is set directly, so neither typing nor validation takes part in what the
        // grab shows.
        field->SetEditString(text);
        Repainted();
    }
    void Repainted() {
        // Repaint followed by pumping the messages lets pending painting finish before a test
        // grabs the window.
        field->Repaint();
        fw::ProcessMessages();
    }
    void Focus() {
        field->SetFocus();
        fw::ProcessMessages();
        // A failing ASSERT in a helper leaves only the helper. The test is marked as failed but
        // runs on, so later failures may just be the result of a focus that was never obtained.
        ASSERT_EQ(fw::GetFocus(), field->Handle());
    }
    // Where the text of a left-aligned field without drawn borders starts, in grab coordinates, and where
    // its cells' rows lie.
    int Edge() const { return (field->Width() - field->ClientWidth()) / 2; }
    // The first text column lies one pixel left of the margin. Tests with a drawn left border add
    // its pen width themselves, as this does not include it.
    int TextLeft() const { return Edge() + field->TextMargin() - 1; }
    int CharX(const std::string& text, int n) { return TextLeft() + field->efGetTextExtent(text, n); }
    // A font taller than the field can make the top margin negative; the rows are then counted
    // from the client edge.
    int TextTop() const { return Edge() + std::max(0, field->TopMargin()); }
    // Exclusive, like the y1 of Shot::Count.
    int TextBottom() const { return TextTop() + FontHeight(field->GetFont()); }

    // Declared first and therefore destroyed last among the members, with no owner of its own.
    fw::Form form{nullptr};
    TZivController* controller;
    std::vector<PaintField*> fields;
    // The same object as fields[0], kept under a short name for the helpers.
    PaintField* field;
};

// --- Borders ---

struct BorderCase {
    const char* name;
    int width;
    // The pixels the pen covers, counted in from the edge (0 is the edge itself).
    std::vector<int> covered;
};

// Checks each pen from both sides: every pixel it should cover is blue, and the next one inwards
// is already ground. On a field 150 wide, a pen of 3 must cover columns 147 to 149 on the right,
// with column 146 in the window colour.
TEST_F(EntryPaintingTest, WidePensLandInsideEveryEdge) {
    const std::vector<BorderCase> cases = {
        {"one pixel", 1, {0}},
        {"two pixels, the right line at Width - 1", 2, {0, 1}},
        {"three pixels, the right line at Width - 2", 3, {0, 1, 2}},
        {"four pixels", 4, {0, 1, 2, 3}},
    };
    const fw::Color blue = Rgb(fw::clBlue);
    for (const BorderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All four borders are set again in each round, because the cases share one field and the
        // widths carry over otherwise.
        for (TZivBorder* border : {&field->Borders().LeftBorder(), &field->Borders().RightBorder(),
                                   &field->Borders().TopBorder(), &field->Borders().BottomBorder()}) {
            border->SetPenColor(fw::clBlue);
            border->SetPenWidth(c.width);
            border->SetEnabled(true);
        }
        // Empty text keeps ink away from the middle row and column, where the pixels are read.
        ShowText("");
        // Enabling drawn borders takes away the window's own border. Client and window coordinates
        // then coincide, which the assertion on ClientWidth below makes certain before any pixel
        // is judged.
        EXPECT_EQ(field->BorderStyle(), fw::BorderStyle::bsNone);
        const Shot shot(*field);
        ASSERT_TRUE(shot.Valid());
        const int w = field->Width();
        const int h = field->Height();
        ASSERT_EQ(field->ClientWidth(), w);
        const int midY = h / 2;
        const int midX = w / 2;
        // Depth is counted from each edge, so the far sides need the extra 1: depth 0 on the right
        // is column w - 1.
        for (int in : c.covered) {
            EXPECT_EQ(shot.At(in, midY), blue) << "left, " << in;
            EXPECT_EQ(shot.At(w - 1 - in, midY), blue) << "right, " << in;
            EXPECT_EQ(shot.At(midX, in), blue) << "top, " << in;
            EXPECT_EQ(shot.At(midX, h - 1 - in), blue) << "bottom, " << in;
        }
        // The first depth past the pen. A pen of 2 covers depths 0 and 1, so depth 2 must show the
        // window colour.
        const int inside = c.width;
        EXPECT_EQ(shot.At(inside, midY), Rgb(fw::clWindow)) << "left";
        EXPECT_EQ(shot.At(w - 1 - inside, midY), Rgb(fw::clWindow)) << "right";
        EXPECT_EQ(shot.At(midX, inside), Rgb(fw::clWindow)) << "top";
        EXPECT_EQ(shot.At(midX, h - 1 - inside), Rgb(fw::clWindow)) << "bottom";
    }
}

TEST_F(EntryPaintingTest, OnlyEnabledBordersAreDrawnAndTheyMoveTheText) {
    field->Borders().RightBorder().SetPenColor(fw::clBlue);
    field->Borders().RightBorder().SetPenWidth(3);
    field->Borders().RightBorder().SetEnabled(true);
    // Given a width but left disabled, to show that a width alone draws nothing.
    field->Borders().LeftBorder().SetPenWidth(5);
    ShowText("");
    Shot shot(*field);
    ASSERT_TRUE(shot.Valid());
    const int h = field->Height();
    EXPECT_EQ(shot.Count(Rgb(fw::clBlue), 0, 0, field->Width() - 3, h), 0);
    // The edge is 0 here, so Count clips nothing and the strip of 3 columns must be blue over the
    // full height, corners included.
    EXPECT_EQ(shot.Count(Rgb(fw::clBlue), field->Width() - 3, 0, field->Width(), h), 3 * h);

    // The enabled left border's pen moves the text right by its width.
    field->Borders().LeftBorder().SetPenColor(fw::clWindow);
    // Its pen has the window colour, so the border itself cannot be seen and only the shift of the
    // text tells that it is there.
    field->Borders().LeftBorder().SetEnabled(true);
    ShowText("WWW");
    const Shot moved(*field);
    // The usual text start plus the pen width of 5. No edge is added, because the field has no
    // window border now.
    const int start = field->TextMargin() - 1 + 5;
    EXPECT_EQ(moved.Count(Rgb(fw::clWindowText), 0, 0, start, h), 0);
    EXPECT_GT(moved.Count(Rgb(fw::clWindowText), start, 0, start + field->efGetTextExtent("WWW", 3), h), 0);
}

// --- Colours ---

TEST_F(EntryPaintingTest, TheSelectedPartAloneTakesTheHighlightPair) {
    const std::string text = "MMMMMMMM";
    field->SetEditString(text);
    Focus();
    // Selects the characters with indexes 2, 3 and 4; the end is exclusive. It has to follow
    // Focus(), since taking the focus makes a selection of its own.
    field->SetSelectionValues(2, 5);
    Repainted();
    const Shot shot(*field);
    ASSERT_TRUE(shot.Valid());
    const fw::Color back = Rgb(fw::clHighlight);
    const fw::Color fore = Rgb(fw::clHighlightText);
    const int top = TextTop();
    const int bottom = TextBottom();
    const int selLeft = CharX(text, 2);
    const int selRight = CharX(text, 5);
    // The area of the three selected cells. More than half of it must be ground, with the strokes
    // of the letters and their blended edges taking up the rest.
    const int cells = (selRight - selLeft) * (bottom - top);
    EXPECT_GT(shot.Count(back, selLeft, top, selRight, bottom), cells / 2);
    EXPECT_GT(shot.Count(fore, selLeft, top, selRight, bottom), 0);
    // Looks over the full height on both sides of the selection, so a highlight that spills out by
    // a single column is caught.
    EXPECT_EQ(shot.Count(back, 0, 0, selLeft, field->Height()), 0);
    EXPECT_EQ(shot.Count(back, selRight, 0, field->Width(), field->Height()), 0);
    EXPECT_GT(shot.Count(Rgb(fw::clWindowText), 0, 0, selLeft, field->Height()), 0);

    // Out of order, there is no selection; without the focus neither.
    field->SetSelectionValues(5, 2);
    Repainted();
    EXPECT_EQ(Shot(*field).Count(back, 0, 0, field->Width(), field->Height()), 0);
    // Covers all eight characters, so the missing highlight after the focus has gone cannot come
    // from an empty selection.
    field->SetSelectionValues(0, 8);
    fields[1]->SetFocus();
    fw::ProcessMessages();
    Repainted();
    EXPECT_EQ(Shot(*field).Count(back, 0, 0, field->Width(), field->Height()), 0);
}

struct StateCase {
    const char* name;
    bool enabled;
    bool invalid;
    // Both colours are kept unresolved and go through Rgb when compared, since some of them are
    // system colours.
    fw::Color back;
    fw::Color text;
};

TEST_F(EntryPaintingTest, EachStateFillsAndWritesInItsOwnPair) {
    // Sets the disabled ground apart from the normal one, so that the two states can be told from
    // each other by their ground.
    field->EFColors().Disabled().SetBackColor(fw::clSilver);
    const std::vector<StateCase> cases = {
        {"normal", true, false, fw::clWindow, fw::clWindowText},
        {"invalid under soft validation: the error pair", true, true, fw::clRed, fw::clBlack},
        {"disabled", false, false, fw::clSilver, fw::clGrayText},
        {"disabled and invalid: still the disabled pair", false, true, fw::clSilver, fw::clGrayText},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With soft validation the field may keep an invalid value and show it in the error
        // colours.
        field->SetOptions(field->Options() | EfOption(efoSoftValidation));
        field->code = c.invalid ? oeInvalidNumber : 0;
        field->SetEditString("HHHH");
        // The case before may have left the field disabled. It is validated while enabled and only
        // then put in the state wanted, so the last case is both invalid and disabled.
        field->SetEnabled(true);
        field->ValidateSelf();
        ASSERT_EQ(field->IsValid(), !c.invalid);
        field->SetEnabled(c.enabled);
        Repainted();
        const Shot shot(*field);
        ASSERT_TRUE(shot.Valid());
        const int edge = Edge();
        // Blank ground on the right, the text cells on the left.
        EXPECT_EQ(shot.At(field->Width() - edge - 3, field->Height() / 2), Rgb(c.back));
        EXPECT_EQ(shot.At(edge + 1, field->Height() - edge - 1), Rgb(c.back));
        const int x0 = TextLeft();
        const int x1 = CharX("HHHH", 4);
        const int area = (x1 - x0) * (TextBottom() - TextTop());
        const int fore = shot.Count(Rgb(c.text), x0, TextTop(), x1, TextBottom());
        EXPECT_GT(fore, 0);
        // Anti-aliased edges blend the two, but no third colour of the other states shows.
        for (fw::Color other : {fw::clRed, fw::clGrayText, fw::clSilver, fw::clHighlight}) {
            // Resolved values are compared because two system colours can share one RGB value. A
            // colour that belongs to the current pair is left out: in the disabled cases silver
            // and the grey text are skipped, while red and the highlight must be absent.
            if (Rgb(other) != Rgb(c.back) && Rgb(other) != Rgb(c.text)) {
                EXPECT_EQ(shot.Count(Rgb(other), 0, 0, field->Width(), field->Height()), 0) << other;
            }
        }
        EXPECT_LE(fore, area);
    }
}

TEST_F(EntryPaintingTest, AControlCharacterShowsAsItsLetterInTheControlColour) {
    const std::string text = "H\tH";
    // Before anything is set, the display string is empty rather than a run of blanks.
    EXPECT_EQ(field->GetDisplayString(), "");
    ShowText(text);
    // Tab has code 9 and is shown as the ninth letter, I, while the edit string keeps the tab.
    EXPECT_EQ(field->GetDisplayString(), "HIH");
    const Shot shot(*field);
    ASSERT_TRUE(shot.Valid());
    const fw::Color red = Rgb(fw::clRed);
    const int top = TextTop();
    const int bottom = TextBottom();
    // Positions are measured on what is drawn. The width of a raw tab would put the cell borders
    // in the wrong place.
    const std::string shown = "HIH";
    EXPECT_EQ(shot.Count(red, TextLeft(), top, CharX(shown, 1), bottom), 0);
    EXPECT_GT(shot.Count(red, CharX(shown, 1), top, CharX(shown, 2), bottom), 0);
    // The letter is drawn in the control colour alone; normal ink in its cell would mean that it
    // was also drawn with the rest of the text.
    EXPECT_EQ(shot.Count(Rgb(fw::clWindowText), CharX(shown, 1), top, CharX(shown, 2), bottom), 0);
    EXPECT_EQ(shot.Count(red, CharX(shown, 2), top, field->Width(), bottom), 0);
    EXPECT_GT(shot.Count(Rgb(fw::clWindowText), CharX(shown, 2), top, CharX(shown, 3), bottom), 0);

    // Selected, it keeps the control colour on the highlight ground.
    Focus();
    field->SetSelectionValues(0, 3);
    Repainted();
    const Shot selected(*field);
    EXPECT_GT(selected.Count(red, CharX(shown, 1), top, CharX(shown, 2), bottom), 0);
    EXPECT_GT(selected.Count(Rgb(fw::clHighlight), CharX(shown, 1), top, CharX(shown, 2), bottom), 0);
}

TEST_F(EntryPaintingTest, AHiddenZeroIsBlankWithoutTheFocusAndShownWithIt) {
    // A numeric type is needed for the text to be judged as a zero.
    field->SetDataType(TPictureDataType::pftLongInt);
    field->SetZeroDisplay(TZeroDisplay::zdHide);
    ShowText("0");
    // The text is replaced by as many blanks as it has characters, here one, and not by an empty
    // string.
    EXPECT_EQ(field->GetDisplayString(), " ");
    const fw::Color ink = Rgb(fw::clWindowText);
    EXPECT_EQ(Shot(*field).Count(ink, 0, 0, field->Width(), field->Height()), 0);
    Focus();
    // The display string depends on the focus, so the field is painted again before its ink is
    // counted.
    Repainted();
    EXPECT_EQ(field->GetDisplayString(), "0");
    EXPECT_GT(Shot(*field).Count(ink, 0, 0, field->Width(), field->Height()), 0);

    // Another value shows without the focus too.
    fields[1]->SetFocus();
    fw::ProcessMessages();
    ShowText("7");
    EXPECT_EQ(field->GetDisplayString(), "7");
    EXPECT_GT(Shot(*field).Count(ink, 0, 0, field->Width(), field->Height()), 0);
}

TEST_F(EntryPaintingTest, AtDesignTimeTheMaskIsShownInPlaceOfTheValue) {
    // The sample of a plain field is as long as MaxLength, so 4 gives four X characters.
    field->SetMaxLength(4);
    field->SetDesigning(true);
    EXPECT_EQ(field->efGetSampleDisplayData(), "XXXX");
    // With an empty value, ink in the text area can only come from the sample.
    ShowText("");
    const fw::Color ink = Rgb(fw::clWindowText);
    EXPECT_GT(Shot(*field).Count(ink, TextLeft(), TextTop(), CharX("XXXX", 4), TextBottom()), 0);

    auto* masked = fw::Create<MaskField>(&form);
    masked->SetParent(&form);
    masked->HandleNeeded();
    masked->SetMaxLength(5);
    masked->efChangeMask("99/99");
    masked->SetDesigning(true);
    EXPECT_EQ(masked->efGetSampleDisplayData(), "99/99");
    // The sample follows the mask and not MaxLength: a limit of 7 does not lengthen the five
    // characters of 99/99.
    masked->SetMaxLength(7);
    EXPECT_EQ(masked->efGetSampleDisplayData(), "99/99");
}

// --- Alignment ---

TEST_F(EntryPaintingTest, RightAlignedTextEndsAtTheRightMarginUnlessTooWide) {
    field->SetOptions(field->Options() | EfOption(efoRightAlign));
    const fw::Color ink = Rgb(fw::clWindowText);
    // Exclusive right end of the text. With an edge of 2, a client width of 146 and a margin of 4
    // it would be 2 + 146 - 4 - 1 = 143.
    const int rightEnd = Edge() + field->ClientWidth() - field->TextMargin() - 1;
    const int top = TextTop();
    const int bottom = TextBottom();

    const std::string narrow = "MM";
    ShowText(narrow);
    EXPECT_TRUE(field->RightAligned());
    Shot shot(*field);
    const int width = field->efGetTextExtent(narrow, 2);
    // Together the three counts pin the text down: no ink before its computed start, none from its
    // end on, some in between.
    EXPECT_EQ(shot.Count(ink, 0, 0, rightEnd - width, field->Height()), 0);
    EXPECT_EQ(shot.Count(ink, rightEnd, 0, field->Width(), field->Height()), 0);
    EXPECT_GT(shot.Count(ink, rightEnd - width, top, rightEnd, bottom), 0);

    // Forty wide letters cannot fit in 150 pixels. The field then falls back to the left so that
    // the beginning of the text stays visible.
    const std::string wide(40, 'M');
    ShowText(wide);
    // Reports the alignment in effect: the option is still set, yet the answer is false for this
    // text.
    EXPECT_FALSE(field->RightAligned());
    const Shot wideShot(*field);
    EXPECT_EQ(wideShot.Count(ink, 0, 0, TextLeft(), field->Height()), 0);
    EXPECT_GT(wideShot.Count(ink, TextLeft(), top, CharX(wide, 1), bottom), 0);
}

TEST_F(EntryPaintingTest, NumbersEndAtTheRightMargin) {
    // The numeric class alone moves the text to the right; efoRightAlign is not set in this test.
    field->SetFieldClass(TZivFieldClass::fcNumeric);
    const std::string text = "42";
    ShowText(text);
    const int rightEnd = Edge() + field->ClientWidth() - field->TextMargin() - 1;
    const int width = field->efGetTextExtent(text, 2);
    const Shot shot(*field);
    const fw::Color ink = Rgb(fw::clWindowText);
    EXPECT_EQ(shot.Count(ink, 0, 0, rightEnd - width, field->Height()), 0);
    EXPECT_GT(shot.Count(ink, rightEnd - width, TextTop(), rightEnd, TextBottom()), 0);
}

TEST_F(EntryPaintingTest, AScrolledFieldShowsItsTextFromTheScrollOffset) {
    // Two fields of one size: the first holds a long text with the caret at its end, so it scrolls; the
    // second holds only the part from the scroll offset on. Left of the caret they must look the same.
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // At 70 pixels the alphabet is too long to fit. The height is kept, so both fields have their
    // text on the same rows.
    for (PaintField* each : fields) {
        each->SetBounds(each->Left(), each->Top(), 70, each->Height());
    }
    field->SetEditString(text);
    Focus();
    // Taking the focus selected the text; the caret alone stays, at the end.
    field->SetSelectionValues(static_cast<int>(text.size()), static_cast<int>(text.size()));
    field->SetCaretPosValue(static_cast<int>(text.size()));
    // Brings the caret into view, which is what moves the scroll offset. The offset may be read
    // only after this call.
    field->efPositionCaret(true);
    const int offset = field->ScrollOffset();
    // With an offset of 0 both fields would hold the same text and the comparison would prove
    // nothing.
    ASSERT_GT(offset, 0);
    Repainted();
    // The offset counts characters, so an offset of 20 would leave UVWXYZ for the second field.
    // That field has no focus and thus draws neither caret nor selection.
    fields[1]->SetEditString(text.substr(static_cast<size_t>(offset)));
    fields[1]->Repaint();
    fw::ProcessMessages();
    const Shot scrolled(*field);
    const Shot plain(*fields[1]);
    ASSERT_TRUE(scrolled.Valid() && plain.Valid());
    // The caret position is relative to the client area; the edge turns it into a grab coordinate.
    const int caretX = Edge() + field->CaretPair().Pos().X;
    ASSERT_GT(caretX, TextLeft() + 10);
    int differing = 0;
    for (int y = Edge(); y < field->Height() - Edge(); ++y) {
        // Stops short of the caret, which shows in the focused field only and would count as a
        // difference.
        for (int x = Edge(); x < caretX - 1; ++x) {
            differing += scrolled.At(x, y) == plain.At(x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    // Guards against two equally blank fields passing as a match.
    EXPECT_GT(scrolled.Count(Rgb(fw::clWindowText), TextLeft(), TextTop(), caretX - 1, TextBottom()), 0);
}

// --- Automatic height ---

struct HeightCase {
    const char* name;
    int fontHeight;
    int systemFontHeight;
    bool newStyle;
    bool ctl3D;
    int borderHeight;
    int expected;
    // Lets a failed expectation print the name of its case.
    friend std::ostream& operator<<(std::ostream& os, const HeightCase& c) { return os << c.name; }
};

// New style is the font height plus 8 or 6 border heights: 13 + 8 * 2 = 29, or 13 + 6 * 2 = 25
// when flat, whatever the system font. Old style adds a quarter of the smaller font, rounded down,
// and 4 border heights: 20 + 13 / 4 + 4 = 27.
TEST(EntryAutoHeightTest, NewStyleAddsEightOrSixBorderHeightsOldStyleAQuarterFont) {
    const std::vector<HeightCase> cases = {
        {"new style, Ctl3D: 8 border heights", 16, 16, true, true, 1, 24},
        {"new style, flat: 6 border heights", 16, 16, true, false, 1, 22},
        {"new style, Ctl3D, thicker borders", 13, 16, true, true, 2, 29},
        {"new style, flat, thicker borders", 13, 16, true, false, 2, 25},
        {"old style: quarter of the smaller font plus 4 borders", 16, 20, false, true, 1, 24},
        {"old style: the system font is the smaller", 20, 13, false, false, 1, 27},
        {"old style, thicker borders", 16, 16, false, true, 2, 28},
    };
    for (const HeightCase& c : cases) {
        EXPECT_EQ(
            TZivBaseEntryField::efAutoHeight(c.fontHeight, c.systemFontHeight, c.newStyle, c.ctl3D, c.borderHeight),
            c.expected)
            << c;
    }
}

TEST_F(EntryPaintingTest, AutoSizeFitsTheFontAndAHandGivenHeightEndsIt) {
    auto* sized = fw::Create<PaintField>(&form);
    sized->SetParent(&form);
    EXPECT_TRUE(sized->AutoSize());
    // The height is compared only once the window exists.
    sized->HandleNeeded();
    const int font = FontHeight(sized->GetFont());
    const int border = fw::GetSystemMetrics(fw::SM_CYBORDER);
    // The default look is new style with Ctl3D, hence 8 border heights. Fitting the height by
    // itself must not switch AutoSize off, which the next line checks.
    EXPECT_EQ(sized->Height(), font + 8 * border);
    EXPECT_TRUE(sized->AutoSize());

    sized->SetCtl3D(false);
    fw::ProcessMessages();
    EXPECT_EQ(sized->Height(), font + 6 * border);
    EXPECT_TRUE(sized->AutoSize());

    // Moving without a new height keeps it; a new height ends it.
    sized->SetBounds(20, 100, 90, sized->Height());
    EXPECT_TRUE(sized->AutoSize());
    // The height of 40 differs from the fitted one and is therefore kept as the user's choice.
    sized->SetBounds(20, 100, 90, 40);
    EXPECT_FALSE(sized->AutoSize());
    EXPECT_EQ(sized->Height(), 40);

    // Turning it on again fits the font at once.
    sized->SetAutoSize(true);
    EXPECT_TRUE(sized->AutoSize());
    EXPECT_EQ(sized->Height(), font + 6 * border);

    // A bigger font, a taller field.
    sized->GetFont().SetHeight(-2 * font);
    sized->RecreateWnd();
    sized->HandleNeeded();
    EXPECT_EQ(sized->Height(), FontHeight(sized->GetFont()) + 6 * border);
}

TEST_F(EntryPaintingTest, ASizeReadWhileLoadingLeavesAutoSizeOn) {
    // The field is created and sized between BeginLoading and EndLoading. The same kind of height
    // change that ends AutoSize elsewhere must here be kept without ending it.
    form.BeginLoading();
    auto* loaded = fw::Create<PaintField>(&form);
    loaded->SetParent(&form);
    loaded->SetBounds(10, 100, 120, 50);
    form.EndLoading();
    EXPECT_TRUE(loaded->AutoSize());
    EXPECT_EQ(loaded->Height(), 50);
}

// --- The picture field's display string ---

struct PictureDisplayCase {
    const char* name;
    const char* mask;
    TZivFieldClass fieldClass;
    // Already laid out like the mask, with its literals in place.
    const char* edit;
    char padChar;
    bool password;
    bool uninitialized;
    const char* expected;
};

// Literals of the mask split the text into runs, and each is treated by itself. With XX-XXX, the
// text "a -bc " has the runs "a " and "bc "; password and pad turn them into "*." and "**.".
// Blanks are padded at the end of a run in a picture field and at its start in a numeric one, so "
// 12. 5" becomes "012.05".
TEST(PictureDisplayStringTest, PadAndPasswordCharactersRunByRun) {
    constexpr auto pic = TZivFieldClass::fcPicture;
    constexpr auto num = TZivFieldClass::fcNumeric;
    const std::vector<PictureDisplayCase> cases = {
        {"plain: the edit string", "XXXXX", pic, "ab  c", ' ', false, false, "ab  c"},
        {"uninitialized without focus: MaxLength blanks", "XXXX", pic, "abcd", ' ', false, true, "    "},
        {"pad: blanks at the end of each run", "XXX-XX", pic, "a  -b ", '_', false, false, "a__-b_"},
        {"pad: inner blanks stay", "XXXXX", pic, "a b  ", '_', false, false, "a b__"},
        {"password: the run's characters", "XXXXX", pic, "ab   ", ' ', true, false, "**   "},
        {"password and pad", "XX-XXX", pic, "a -bc ", '.', true, false, "*.-**."},
        {"numeric: blanks at the start of each run", "###.##", num, " 12. 5", '0', false, false, "012.05"},
        {"numeric password", "#####", num, "  123", '_', true, false, "__***"},
        {"a control character is shown as its letter", "XXX", pic, "a\tb", ' ', false, false, "aIb"},
    };
    fw::Form form{nullptr};
    form.SetBounds(0, 0, 300, 200);
    fw::Create<TZivController>(&form);
    for (const PictureDisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new field, because the password option is only ever added and would
        // otherwise reach the cases that follow.
        auto* field = fw::Create<MaskField>(&form);
        field->SetParent(&form);
        field->SetFieldClass(c.fieldClass);
        field->HandleNeeded();
        const std::string mask = c.mask;
        // One position for each mask character, literals included, so that edit string and mask
        // line up.
        field->SetMaxLength(static_cast<uint16_t>(mask.size()));
        field->efChangeMask(mask);
        field->SetEditString(c.edit);
        field->SetPadChar(c.padChar);
        if (c.password) {
            field->SetOptions(field->Options() | EfOption(efoPasswordMode));
        }
        // True in one case only, where the blanks must replace a text that is really there. No
        // field is given the focus in this test.
        field->SetUninitialized(c.uninitialized);
        EXPECT_EQ(field->GetDisplayString(), c.expected);
    }
}

struct HiddenZeroCase {
    const char* name;
    const char* mask;
    TZivFieldClass fieldClass;
    const char* edit;
    const char* expected;
};

// A hidden zero is the value without its mask: the mask's own characters neither hide a value that is not
// zero nor keep a zero from being hidden.
TEST(PictureDisplayStringTest, AZeroIsHiddenByTheValueWithoutItsMask) {
    constexpr auto pic = TZivFieldClass::fcPicture;
    constexpr auto num = TZivFieldClass::fcNumeric;
    // In the exponent case, "0e5" read as it stands would be zero, but e is a literal of the mask
    // 9e9. Without it the digits are 05, which is 5, so the text stays. The currency case strips
    // to 0.00 and gives seven blanks, the sign and the point hidden too.
    const std::vector<HiddenZeroCase> cases = {
        {"a bare zero", "999", pic, "  0", "   "},
        {"a zero behind a currency sign and a decimal point", "$###.##", num, "$  0.00", "       "},
        {"a literal that reads as an exponent: the value is 5", "9e9", pic, "0e5", "0e5"},
        {"a value that is not zero", "999", pic, " 12", " 12"},
        {"a blank field is left as it is", "999", pic, "   ", "   "},
    };
    fw::Form form{nullptr};
    form.SetBounds(0, 0, 300, 200);
    fw::Create<TZivController>(&form);
    for (const HiddenZeroCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* field = fw::Create<MaskField>(&form);
        field->SetParent(&form);
        field->SetFieldClass(c.fieldClass);
        field->SetDataType(TPictureDataType::pftLongInt);
        field->HandleNeeded();
        const std::string mask = c.mask;
        field->SetMaxLength(static_cast<uint16_t>(mask.size()));
        field->efChangeMask(mask);
        field->SetEditString(c.edit);
        // Takes effect at once in the display string, as the field never has the focus here.
        field->SetZeroDisplay(TZeroDisplay::zdHide);
        EXPECT_EQ(field->GetDisplayString(), c.expected);
    }
}

// Without a thousands separator a number's edit string is shorter than its mask; its literals are still
// found at their own positions, so the password hides every digit and the pad fills the right runs.
TEST(PictureDisplayStringTest, ANullThousandsSeparatorKeepsTheRunsInPlace) {
    struct Case {
        const char* name;
        const char* edit;
        char padChar;
        bool password;
        const char* expected;
    };
    // The mask #,###.## has its point at index 5, but without the separator the text has it at
    // index 4. The runs of "  12.5 " are thus "  12" and "5 ". Only blanks at the start of a
    // numeric run count as padding, so the blank after the 5 becomes a star with the password and
    // stays blank without it.
    const Case cases[] = {
        {"password: every digit hidden", "1234.56", ' ', true, "****.**"},
        {"password with a short whole part", "  12.5 ", '_', true, "__**.**"},
        {"pad only: a number pads the start of each run", "  12.5 ", '_', false, "__12.5 "},
    };
    // Declared before the form and so destroyed after it. The fields are given its address.
    TZivIntlSup intl;
    intl.DecimalChar = '.';
    // A null character means that no thousands separator is written.
    intl.CommaChar = '\0';
    fw::Form form{nullptr};
    form.SetBounds(0, 0, 300, 200);
    fw::Create<TZivController>(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* field = fw::Create<MaskField>(&form);
        field->SetParent(&form);
        // Given before the mask is set, so that the mask is taken up with these separators.
        field->SetIntlSupport(&intl);
        field->SetFieldClass(TZivFieldClass::fcNumeric);
        field->SetDataType(TPictureDataType::pftDouble);
        field->HandleNeeded();
        // The length of the mask, separator included, although the text has only seven characters.
        field->SetMaxLength(8);
        field->efChangeMask("#,###.##");
        field->SetEditString(c.edit);
        field->SetPadChar(c.padChar);
        if (c.password) {
            field->SetOptions(field->Options() | EfOption(efoPasswordMode));
        }
        EXPECT_EQ(field->GetDisplayString(), c.expected);
    }
}

// Uses the real picture field, with its value set through SetAsString instead of the raw edit
// string, to see that what is painted agrees with the display string.
TEST_F(EntryPaintingTest, APictureFieldPaintsItsPasswordAndGoesBlankWhileUninitialized) {
    auto* picture = fw::Create<TZivPictureField>(&form);
    picture->SetParent(&form);
    picture->SetBounds(10, 100, 150, 25);
    picture->SetDataType(TPictureDataType::pftString);
    picture->SetPictureMask("XXXXX");
    picture->SetMaxLength(5);
    picture->SetOptions(picture->Options() | EfOption(efoPasswordMode));
    picture->SetAsString("abc");
    picture->Repaint();
    fw::ProcessMessages();
    // Only the three characters entered become stars; the two unused positions stay blank and do
    // not count as part of the password.
    EXPECT_EQ(picture->GetDisplayString(), "***  ");
    const fw::Color ink = Rgb(fw::clWindowText);
    // The fixture's helpers measure the plain field only, so edge and text start are worked out
    // again for this one.
    const int edge = (picture->Width() - picture->ClientWidth()) / 2;
    const int left = edge + picture->TextMargin() - 1;
    const int stars = picture->efGetTextExtent("***", 3);
    const Shot shot(*picture);
    ASSERT_TRUE(shot.Valid());
    EXPECT_GT(shot.Count(ink, left, 0, left + stars, picture->Height()), 0);
    // The ink must end with the third star.
    EXPECT_EQ(shot.Count(ink, left + stars, 0, picture->Width(), picture->Height()), 0);

    picture->SetUninitialized(true);
    picture->Repaint();
    fw::ProcessMessages();
    // Five blanks, one for each position of MaxLength, though the value is still set.
    EXPECT_EQ(picture->GetDisplayString(), "     ");
    EXPECT_EQ(Shot(*picture).Count(ink, 0, 0, picture->Width(), picture->Height()), 0);
}

// --- For a person to look at ---

TEST_F(EntryPaintingTest, WritesAPictureOfFieldsInEachState) {
    const std::filesystem::path folder = std::filesystem::path(KX_TEST_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    std::vector<PaintField*> shown = fields;
    // Continues the fixture's spacing at y 90, 130 and 170, so the last field still ends above the
    // form's height of 240.
    for (int i = 2; i < 5; ++i) {
        auto* each = fw::Create<PaintField>(&form);
        each->SetParent(&form);
        each->SetBounds(10, 10 + 40 * i, 150, 25);
        shown.push_back(each);
    }
    for (PaintField* each : shown) {
        each->SetOptions(each->Options() | EfOption(efoSoftValidation));
    }
    shown[0]->SetEditString("Normal 123");
    shown[1]->SetEditString("Selected part");
    shown[2]->SetEditString("Disabled");
    shown[2]->SetEnabled(false);
    shown[3]->SetEditString("Invalid 9x");
    shown[3]->code = oeInvalidNumber;
    // Makes the field take up its error code; setting the code alone changes nothing.
    shown[3]->ValidateSelf();
    shown[4]->SetEditString("Tab\there");
    shown[4]->Borders().RightBorder().SetPenWidth(3);
    shown[4]->Borders().RightBorder().SetPenColor(fw::clNavy);
    shown[4]->Borders().RightBorder().SetEnabled(true);
    // The second field already has the focus from the fixture. Moving it away and back makes that
    // field take the focus again with its text in place.
    shown[0]->SetFocus();
    fw::ProcessMessages();
    shown[1]->SetFocus();
    fw::ProcessMessages();
    // Covers the eight letters of the first word, and comes after the focus change because that
    // sets a selection of its own.
    shown[1]->SetSelectionValues(0, 8);
    shown[1]->Repaint();
    form.Repaint();
    fw::ProcessMessages();
    ASSERT_FALSE(shown[3]->IsValid());
    auto picture = fw::GrabWindow(form.Handle());
    ASSERT_TRUE(picture);
    picture->SaveToFile((folder / "entry-fields.png").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "entry-fields.png"));
}

} // namespace
} // namespace kx::widgets
